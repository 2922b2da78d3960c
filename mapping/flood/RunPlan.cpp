#include "mapping/flood/RunPlan.h"

namespace {

OutputPlan Planned(const ProductRow& row, int profile, const ProductContext& context,
                   const std::string& stem) {
  OutputPlan output;
  output.product = row.product;
  output.profile = profile;
  output.file = ProductFileName(row.product, stem);
  output.stem = stem;
  if (row.band) output.band = row.band(context);
  if (row.title) output.title = row.title(context);
  return output;
}

}  // namespace

const OutputPlan* RunPlan::Find(Product product, int profile) const {
  for (const OutputPlan& output : outputs) {
    if (output.product == product && output.profile == profile) return &output;
  }
  return nullptr;
}

std::vector<OutputPlan> RunPlan::OfProfile(int profile) const {
  std::vector<OutputPlan> found;
  for (const OutputPlan& output : outputs) {
    if (output.profile == profile) found.push_back(output);
  }
  return found;
}

ProductColumns RunPlan::Columns() const {
  ProductColumns columns;
  for (const ProductRow& row : ProductTable()) {
    if (!row.made(choice)) continue;
    switch (row.summary) {
      case SummaryPart::kVelocity:
        columns.velocity = true;
        break;
      case SummaryPart::kHazardAreas:
        for (const HazardClass& c : HazardClasses(*choice.hazard)) {
          columns.hazard_labels.push_back(c.label);
        }
        break;
      case SummaryPart::kChance:
        columns.chance = true;
        break;
      case SummaryPart::kNone:
        break;
    }
  }
  return columns;
}

RunPlan PlanRun(const ProductChoice& choice, const std::vector<PlannedProfile>& profiles,
                const FloodUnits& units) {
  RunPlan plan;
  plan.choice = choice;
  for (size_t i = 0; i < profiles.size(); ++i) {
    const ProductContext context{profiles[i].label, units, choice.hazard};
    for (const ProductRow& row : ProductTable()) {
      if (row.per_profile && !row.layer && row.made(choice)) {
        plan.outputs.push_back(Planned(row, int(i), context, profiles[i].stem));
      }
    }
  }
  const ProductContext context{"", units, choice.hazard};
  for (const ProductRow& row : ProductTable()) {
    if (!row.per_profile && !row.layer && row.made(choice)) {
      plan.outputs.push_back(Planned(row, -1, context, ""));
    }
  }
  return plan;
}

void RegisterOutputs(RunPlan& plan, const std::function<std::string(const std::string&)>& path,
                     const std::string& folder) {
  for (OutputPlan& output : plan.outputs) {
    output.name = folder + "/" + output.file;
    output.path = path(output.file);
  }
}
