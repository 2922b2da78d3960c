// The map layers written through GDAL/OGR: a GeoPackage by default, or any
// OGR vector driver that writes them (GdalFormats.h). Drivers that hold one layer per
// file (GeoJSON, ESRI Shapefile, FlatGeobuf, CSV, ...) write a folder with a
// file per layer.
//
// The features are written on a thread of their own (FeatureRelay.h), beside
// the reading. A GeoPackage is written in transactions of many features, its
// spatial indexes are written whole when the layers are closed (GpkgIndexes.h;
// unless -lco SPATIAL_INDEX= leaves them to GDAL), and it gets a default QGIS
// style per layer in the layer_styles table. A driver that can only write
// its layers one after the other (KML, GML) gets them from a GeoPackage
// staged beside the output, removed when the output is complete.
//
// What a driver does with layers without a coordinate system, and how long
// its field names may be, is found by trying it in memory (DriverTraits):
// layers without a system name none (a GeoPackage its undefined Cartesian
// system), a driver that reads them as longitudes and latitudes is refused,
// and fields of a driver with short names get their short names and a side
// table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalFormats.h"
#include "mapping/layers/FeatureRelay.h"
#include "mapping/layers/LayerOutput.h"

class GDALDataset;
class OGRFeature;
class OGRGeometry;
class GpkgIndexes;
class OGRLayer;
class Warnings;

class GdalOutput : public LayerOutput {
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
  void Close() override;

  // The coordinate system of the layers ("EPSG:2272", a name, or "none") and
  // where it came from.
  std::string CrsDescription() const override { return crs_description_; }
  bool CrsIsGeographic() const override;

 private:
  struct LayerOut;
  struct ErrorScope;

  [[noreturn]] void Fail(const std::string& what);
  // A field created under another name than the schema's.
  struct RenamedField {
    std::string layer, name, full_name;
  };

  void PickCrs(const Header* header, const DriverTraits& traits);
  void CreateLayer(const LayerSpec& layer_spec, bool tables_as_csv, size_t name_limit,
                   std::vector<RenamedField>* renamed);
  std::string FolderFile(const std::string& name, const std::string& extension) const;
  void WarnOfLostMeasures(const std::vector<LayerSpec>& layer_specs);
  void WriteFieldNames(const std::vector<RenamedField>& renamed, size_t name_limit);
  GDALDataset* CreateDataset(const std::string& path, const std::string& driver);
  void CopyStagedLayers();
  void RemoveStage();
  // The folder of the output's files: the output's folder for a folder
  // format, the folder it is written in for a file.
  std::string WrittenFolder() const;
  void WriteStyles(const std::vector<LayerSpec>& layers);
  void CommitBatch(bool start_next);
  // Writes a feature; on the relay's thread.
  void WriteNow(Layer layer, const Feature& feature);

  OutputFormat format_;
  std::string path_;
  std::string display_name_;
  SpatialReference crs_;
  SpatialReference no_crs_;  // what the layers name without a system, if not null
  Warnings& warnings_;
  std::string source_;
  std::string crs_description_;
  std::vector<GDALDataset*> datasets_;  // one, or one per layer in a folder
  std::string stage_path_;              // the staged GeoPackage, when one is used
  std::vector<std::unique_ptr<LayerOut>> layers_;
  // The GeoPackage's spatial indexes when they are written here.
  std::unique_ptr<GpkgIndexes> indexes_;
  bool in_transaction_ = false;
  size_t batch_ = 0;
  std::string last_error_;
  std::unique_ptr<ErrorScope> error_scope_;
  // Takes the features to WriteNow on its thread, from CreateLayers to Close.
  std::unique_ptr<FeatureRelay> relay_;
};
