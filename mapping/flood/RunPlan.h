// The outputs of one flood-map run, planned once from the product table
// (ProductTable) and the run's options before anything is computed: per
// profile the rows it makes, in the table's order, then the run's own. The
// run registers each in its output folder, FloodMapper writes the grids and
// previews of it, the project is given each file with its role from it, and
// the summary's columns follow from it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/ProductTable.h"

// One file the run writes.
struct OutputPlan {
  Product product = Product::kDepth;
  int profile = -1;   // which planned profile; -1: the run's own
  std::string file;   // its name in the folder ("depth_PF_1.tif")
  std::string stem;   // its profile's file stem ("PF_1"); empty for the run's own
  std::string path;   // where the run writes it (in its work folder)
  std::string name;   // as messages name it: FOLDER/file
  GridBand band;      // a grid's band
  std::string title;  // a preview's title
};

// A profile as the plan names its files.
struct PlannedProfile {
  std::string label;  // "PF 1 (P001)": in bands and titles
  std::string stem;   // "PF_1": in file names
};

struct RunPlan {
  ProductChoice choice;
  std::vector<OutputPlan> outputs;

  // The output of `product` for profile `profile` (-1: the run's); null
  // when the run does not make it.
  const OutputPlan* Find(Product product, int profile = -1) const;
  // The outputs of profile `profile`, in order.
  std::vector<OutputPlan> OfProfile(int profile) const;
  // The columns the planned products add to the summary.
  ProductColumns Columns() const;
};

// The plan of a run that makes `choice` for `profiles`, its numbers in
// `units`. Paths are left empty (Register fills them in).
RunPlan PlanRun(const ProductChoice& choice, const std::vector<PlannedProfile>& profiles,
                const FloodUnits& units);

// Registers every output of `plan` in order: `path(file)` returns where to
// write it (OutputFolder::Output), and messages name it `folder`/file.
void RegisterOutputs(RunPlan& plan, const std::function<std::string(const std::string&)>& path,
                     const std::string& folder);
