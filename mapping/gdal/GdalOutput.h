// The map layers written through GDAL/OGR: a GeoPackage by default, or any
// OGR vector driver that can create files. Drivers that hold one layer per
// file (GeoJSON, ESRI Shapefile, FlatGeobuf, CSV, ...) write a folder with a
// file per layer.
//
// A GeoPackage is written in transactions of many features, its spatial
// indexes are filled when the layers are closed, and it gets a default QGIS
// style per layer in the layer_styles table. A driver that can only write
// its layers one after the other (KML, GML) gets them from a GeoPackage
// staged beside the output, removed when the output is complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapping/gdal/GdalCrs.h"
#include "mapping/layers/Feature.h"

class GDALDataset;
class OGRFeature;
class OGRGeometry;
class OGRLayer;
class Warnings;

struct OutputFormat {
  std::string driver;     // GDAL's short name ("GPKG")
  bool folder = false;    // one file per layer, in a folder
  std::string extension;  // of each layer's file in a folder ("geojson")
  // The user's creation options ("NAME=VALUE"), passed to GDAL for the
  // driver's own datasets and layers (-dsco, -lco).
  std::vector<std::string> dataset_options, layer_options;
};

// The format of `driver` (a GDAL short name, "GPKG" when empty). Throws
// MapError when GDAL has no such driver or it cannot create vector files.
OutputFormat FindOutputFormat(const std::string& driver);

class GdalOutput : public FeatureOutput {
 public:
  // Writes to `path` (a file, or a folder for a folder format) and names the
  // output `display_name` in messages. `crs` is the system of --crs, or null
  // to derive it from the header. `warnings` gets GDAL's warnings and the
  // coordinate-system warning; `source` names the input in the latter.
  GdalOutput(OutputFormat format, std::string path, std::string display_name, SpatialReference crs,
             Warnings& warnings, std::string source);
  ~GdalOutput() override;
  GdalOutput(const GdalOutput&) = delete;
  GdalOutput& operator=(const GdalOutput&) = delete;

  void CreateLayers(const std::vector<LayerSpec>& layers, const Header* header) override;
  void Write(Layer layer, const Feature& feature) override;

  // Commits, writes the styles and closes every file; throws MapError when
  // anything could not be written.
  void Close();

  // The coordinate system of the layers ("EPSG:2272", a name, or "none") and
  // where it came from.
  const std::string& CrsDescription() const { return crs_description_; }

 private:
  struct LayerOut;
  struct ErrorScope;

  [[noreturn]] void Fail(const std::string& what);
  void PickCrs(const Header* header);
  GDALDataset* CreateDataset(const std::string& path, const std::string& driver);
  void CopyStagedLayers();
  void WriteStyles(const std::vector<LayerSpec>& layers);
  void CommitBatch(bool start_next);
  OGRGeometry* BuildGeometry(LayerOut& out, const Feature& feature);

  OutputFormat format_;
  std::string path_;
  std::string display_name_;
  SpatialReference crs_;
  Warnings& warnings_;
  std::string source_;
  std::string crs_description_;
  std::vector<GDALDataset*> datasets_;  // one, or one per layer in a folder
  std::string stage_path_;              // the staged GeoPackage, when one is used
  std::vector<std::unique_ptr<LayerOut>> layers_;
  bool in_transaction_ = false;
  size_t batch_ = 0;
  std::string last_error_;
  std::unique_ptr<ErrorScope> error_scope_;
};
