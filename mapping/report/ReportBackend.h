// What the report stage needs from outside the plain code: the grids of a
// flood folder (what their files say of themselves, and their values over a
// map's area at the resolution of a page) and vector layers of GeoPackages
// (the floodplains, flood zones and water-surface lines of the folder, the
// model's cut lines and reaches). GdalReportBackend reads them through GDAL;
// tests use a fake.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mapping/geometry/GridGeometry.h"
#include "mapping/preview/ColourRamps.h"
#include "mapping/report/MapView.h"

// A coordinate system as the report names it.
struct MapSystem {
  std::string name;   // "NAD83 / Pennsylvania South (ftUS)"; empty: none
  std::string id;     // "EPSG:2272"; empty when it has no authority code
  std::string unit;   // of its coordinates: "US survey foot", "metre", "degree"
  double metres = 0;  // metres per unit of its coordinates; 0: not known
  bool geographic = false;
  std::string wkt;  // for reading layers onto it
};

// A class of a grid of classes: its value, its name, its colour.
struct GridClass {
  int value = 0;
  std::string name;
  Rgb colour;
};

// A grid as its file describes it.
struct MapGrid {
  GridGeometry grid;
  std::string description, unit;   // of its band
  std::vector<GridClass> classes;  // named classes of a paletted band; empty: values
  std::optional<double> min, max;  // of the cells with values; empty: none has one
  MapSystem system;

  MapBox Extent() const;
};

// A feature of a vector layer: its rings (a polygon's, each ring closed or
// not; several polygons' together) or its lines, and its fields as text
// (an empty text for NULL).
struct MapFeature {
  std::vector<std::vector<XY>> parts;
  std::map<std::string, std::string> fields;

  // The field `name`, empty when the feature has none.
  std::string Field(const std::string& name) const;
};

struct MapLayer {
  std::string name;
  bool polygons = false;  // else lines (points are left out)
  std::vector<MapFeature> features;
};

class ReportBackend {
 public:
  virtual ~ReportBackend() = default;

  // The grid `path` (band 1); `name` names it in messages. Throws MapError.
  virtual MapGrid ReadGrid(const std::string& path, const std::string& name) = 0;
  // The values of band 1 of the grid `path` over `box`, on `cols` x `rows`
  // cells (rows from the north), NaN where it has none or beyond its edges:
  // each cell the mean of the grid's cells under it, or for `classes` the
  // most common class, from the grid's overviews where they are fine
  // enough. Throws MapError.
  virtual std::vector<float> ReadValues(const std::string& path, const std::string& name,
                                        const MapBox& box, int cols, int rows, bool classes) = 0;
  // The layer `layer` of the GeoPackage `path` with its features in the
  // system `onto` (WKT; empty: as stored); none when there is no such layer.
  // Throws MapError when the file cannot be read.
  virtual std::optional<MapLayer> ReadLayer(const std::string& path, const std::string& name,
                                            const std::string& layer, const std::string& onto) = 0;
};
