// The GeoPackage glue of the layers' output: SQLite's settings while the file
// is loaded, and the spatial indexes written whole (GpkgRtree.h) rather than
// row by row. GDAL creates each layer's R-tree and its triggers while the
// table is still empty; the triggers, which would index each feature as it is
// inserted, are kept aside and dropped; the boxes of the features are gathered
// as they are written; once GDAL has closed the file the finished trees are
// written in one go and the triggers put back as they were, so that later
// edits keep the indexes up to date.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapping/gdal/GpkgRtree.h"
#include "mapping/layers/Feature.h"

class GDALDataset;
class Warnings;

// SQLite's settings for a GeoPackage while it is created: it is the hidden
// partial output, removed when the run fails, so a journal and a disk flush
// at every commit protect nothing (a run killed half-way leaves only the
// partial file). Neither setting is stored in the file: opened again, it is
// an ordinary GeoPackage. A setting the user gave (the environment or
// --config) holds. In force on the creating thread while the object lives.
class GpkgBulkLoad {
 public:
  GpkgBulkLoad();
  ~GpkgBulkLoad();
  GpkgBulkLoad(const GpkgBulkLoad&) = delete;
  GpkgBulkLoad& operator=(const GpkgBulkLoad&) = delete;

 private:
  std::vector<const char*> set_;
};

class GpkgIndexes {
 public:
  // The indexes of the GeoPackage `path`, named `name` in messages, their
  // scratch files in its folder; `warnings` (must remain live) gets GDAL's.
  GpkgIndexes(std::string path, std::string name, Warnings& warnings);
  ~GpkgIndexes();
  GpkgIndexes(const GpkgIndexes&) = delete;
  GpkgIndexes& operator=(const GpkgIndexes&) = delete;

  // The index of layer `table`'s column `geometry_column`, created without
  // one by GDAL: the boxes of its features go to what it returns (live while
  // this object is).
  RtreeEntries& Add(const std::string& table, const std::string& geometry_column);
  // Adds the box of `points` (one or more) as feature `fid`'s; a box that is
  // not finite is left out, as SQLite leaves it out.
  static void AddFeature(RtreeEntries& entries, int64_t fid, const std::vector<Coordinate>& points);

  // Once the layers are created, before their features: creates the R-trees
  // in `dataset` through GDAL and takes their triggers off. Throws MapError.
  void Prepare(GDALDataset& dataset);
  // Once GDAL has closed the file: writes the trees and puts the triggers
  // back. Throws MapError naming the output.
  void Write();
  bool Empty() const { return indexes_.empty(); }

 private:
  struct Index;

  std::string path_;
  std::string name_;
  Warnings& warnings_;
  std::vector<std::unique_ptr<Index>> indexes_;
};
