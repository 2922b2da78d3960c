// What the flood-map tests build and read back: terrain models from a
// formula (GeoTIFFs written with GDAL), RIZ2ARO documents from a few
// sections, reaches and bounds, and the outputs read with GDAL's own
// readers.
#pragma once

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/Polyline.h"

// ---- terrain models ---------------------------------------------------------

// Writes the GeoTIFF `path` on `grid`, each cell holding `ground` at its
// centre (map coordinates); `srs` is anything SetFromUserInput takes, or
// empty for none. NaN from `ground` becomes the no-data value -32767.
inline void WriteDem(const std::string& path, const GridGeometry& grid, const std::string& srs,
                     const std::function<double(XY)>& ground) {
  GDALAllRegister();
  char** options = CSLSetNameValue(nullptr, "TILED", "YES");
  options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
  GDALDataset* dem = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), grid.width, grid.height, 1, GDT_Float32, options);
  CSLDestroy(options);
  std::array<double, 6> transform = grid.transform;
  dem->SetGeoTransform(transform.data());
  if (!srs.empty()) {
    OGRSpatialReference reference;
    reference.SetFromUserInput(srs.c_str());
    dem->SetSpatialRef(&reference);
  }
  GDALRasterBand* band = dem->GetRasterBand(1);
  band->SetNoDataValue(-32767);
  std::vector<float> row(grid.width);
  for (int r = 0; r < grid.height; ++r) {
    for (int c = 0; c < grid.width; ++c) {
      const double z = ground(grid.ToMap({c + 0.5, r + 0.5}));
      row[c] = std::isnan(z) ? -32767.0f : static_cast<float>(z);
    }
    if (band->RasterIO(GF_Write, 0, r, grid.width, 1, row.data(), grid.width, 1, GDT_Float32, 0, 0,
                       nullptr) != CE_None) {
      break;
    }
  }
  GDALClose(dem);
}

// A north-up grid of `cell`-sized cells covering [xmin, xmax] x [ymin, ymax].
inline GridGeometry NorthUpGrid(double xmin, double ymin, double xmax, double ymax, double cell) {
  GridGeometry grid;
  grid.width = static_cast<int>(std::ceil((xmax - xmin) / cell));
  grid.height = static_cast<int>(std::ceil((ymax - ymin) / cell));
  grid.transform = {xmin, cell, 0, ymax, 0, -cell};
  return grid;
}

// ---- RIZ2ARO documents --------------------------------------------------------

struct ProfileSpec {
  std::string id, alias, description;
};

struct ReachSpec {
  std::string reach, from_point, to_point;
  std::vector<XY> center_line;
};

struct SectionSpec {
  std::string reach;
  double station = 0;
  std::vector<XY> cut_line;
  std::vector<std::optional<double>> wse;  // per profile
  std::optional<double> left_bank = 0.45, right_bank = 0.55;
  std::vector<std::array<double, 3>> ground_line;  // X, Y, Z; none when empty
};

struct BoundsSpec {
  ProfileSpec profile;
  std::vector<std::vector<XY>> rings;
};

struct ModelSpec {
  std::vector<ProfileSpec> profiles;
  std::vector<ReachSpec> reaches;
  std::vector<SectionSpec> sections;
  std::vector<BoundsSpec> bounds;
  std::string map_units;  // the header's MapUnits
};

inline std::string Num(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// The document as Vadrel writes it (docs/riz2aro-format.md), CR LF line ends.
inline std::string ModelXml(const ModelSpec& model) {
  std::string x = "<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<Header>\r\n";
  auto line = [&x](const std::string& text) { x += text + "\r\n"; };
  line("<Profiles NumberOf=\"" + std::to_string(model.profiles.size()) + "\">");
  for (const ProfileSpec& p : model.profiles) {
    line("<Profile ID=\"" + p.id + "\" Alias=\"" + p.alias + "\" Description=\"" + p.description +
         "\"/>");
  }
  line("</Profiles>");
  for (const char* item : {"MapProjection", "ProjectionZone", "Datum"}) {
    line(std::string("<") + item + "></" + item + ">");
  }
  line("<MapUnits>" + model.map_units + "</MapUnits>");
  line("<VerticalDatum></VerticalDatum>");
  line("</Header>");
  auto points = [&](const std::vector<XY>& list) {
    line("<Part>");
    for (const XY& p : list) line("<Point X=\"" + Num(p.x) + "\" Y=\"" + Num(p.y) + "\"/>");
    line("</Part>");
  };
  line("<StreamNetwork>");
  for (const ReachSpec& r : model.reaches) {
    line("<Reach>");
    line("<StreamID>Valley</StreamID>");
    line("<ReachID>" + r.reach + "</ReachID>");
    line("<FromPoint>" + r.from_point + "</FromPoint>");
    line("<ToPoint>" + r.to_point + "</ToPoint>");
    line("<CenterLine>");
    points(r.center_line);
    line("</CenterLine>");
    line("</Reach>");
  }
  line("</StreamNetwork>");
  line("<CrossSections>");
  for (const SectionSpec& s : model.sections) {
    line("<CrossSection>");
    line("<StreamID>Valley</StreamID>");
    line("<ReachID>" + s.reach + "</ReachID>");
    line("<Interp>N</Interp>");
    line("<Station>" + Num(s.station) + "</Station>");
    line("<CutLine>");
    points(s.cut_line);
    line("</CutLine>");
    if (!s.ground_line.empty()) {
      line("<SurfaceLine><Part>");
      for (const auto& p : s.ground_line) {
        line("<Point X=\"" + Num(p[0]) + "\" Y=\"" + Num(p[1]) + "\" Z=\"" + Num(p[2]) + "\"/>");
      }
      line("</Part></SurfaceLine>");
    }
    if (s.left_bank && s.right_bank) {
      line("<BankPositions LeftBank=\"" + Num(*s.left_bank) + "\" RightBank=\" " +
           Num(*s.right_bank) + "\" />");
    }
    line("<WaterElevations>");
    for (size_t i = 0; i < model.profiles.size(); ++i) {
      const std::string value = i < s.wse.size() && s.wse[i] ? Num(*s.wse[i]) : "";
      line("<WaterElevation ProfileID=\"" + model.profiles[i].id + "\" Value=\"" + value + "\" />");
    }
    line("</WaterElevations>");
    line("</CrossSection>");
  }
  line("</CrossSections>");
  line("<Boundaries>");
  for (const BoundsSpec& b : model.bounds) {
    line("<ProfileLimits>");
    line("<Profile ID=\"" + b.profile.id + "\" Alias=\"" + b.profile.alias + "\" Description=\"" +
         b.profile.description + "\"/>");
    line("<Polygons>");
    for (const std::vector<XY>& ring : b.rings) {
      line("<Polygon>");
      points(ring);
      line("</Polygon>");
    }
    line("</Polygons>");
    line("</ProfileLimits>");
  }
  line("</Boundaries>");
  line("</RIZ2ARO>");
  return x;
}

// ---- outputs read back ----------------------------------------------------------

struct GridRead {
  bool opened = false;
  GridGeometry grid;
  std::vector<float> values;
  double nodata = 0;
  bool has_nodata = false;
  GDALDataType type = GDT_Unknown;
  int block_width = 0, block_height = 0, overviews = 0;
  std::string compression, predictor, layout, srs_wkt;
  std::string unit, description;  // of the band

  float At(int col, int row) const { return values[static_cast<size_t>(row) * grid.width + col]; }
  bool Wet(int col, int row) const { return At(col, row) != nodata; }
};

inline GridRead ReadGrid(const std::string& path) {
  GridRead read;
  GDALDataset* dataset =
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) return read;
  read.opened = true;
  read.grid.width = dataset->GetRasterXSize();
  read.grid.height = dataset->GetRasterYSize();
  dataset->GetGeoTransform(read.grid.transform.data());
  GDALRasterBand* band = dataset->GetRasterBand(1);
  int has_nodata = 0;
  read.nodata = band->GetNoDataValue(&has_nodata);
  read.has_nodata = has_nodata != 0;
  read.type = band->GetRasterDataType();
  read.unit = band->GetUnitType();
  read.description = band->GetDescription();
  band->GetBlockSize(&read.block_width, &read.block_height);
  read.overviews = band->GetOverviewCount();
  auto item = [&](const char* name) {
    const char* value = dataset->GetMetadataItem(name, "IMAGE_STRUCTURE");
    return std::string(value ? value : "");
  };
  read.compression = item("COMPRESSION");
  read.predictor = item("PREDICTOR");
  read.layout = item("LAYOUT");
  if (const OGRSpatialReference* srs = dataset->GetSpatialRef()) {
    char* wkt = nullptr;
    srs->exportToWkt(&wkt);
    read.srs_wkt = wkt ? wkt : "";
    CPLFree(wkt);
  }
  read.values.resize(static_cast<size_t>(read.grid.width) * read.grid.height);
  if (band->RasterIO(GF_Read, 0, 0, read.grid.width, read.grid.height, read.values.data(),
                     read.grid.width, read.grid.height, GDT_Float32, 0, 0, nullptr) != CE_None) {
    read.opened = false;
  }
  GDALClose(dataset);
  return read;
}

// The values of overview `level` of the grid at `path` (empty when it has none).
inline std::vector<float> ReadOverview(const std::string& path, int level, int* width,
                                       int* height) {
  std::vector<float> values;
  GDALDataset* dataset =
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) return values;
  GDALRasterBand* overview = dataset->GetRasterBand(1)->GetOverview(level);
  if (overview) {
    *width = overview->GetXSize();
    *height = overview->GetYSize();
    values.resize(static_cast<size_t>(*width) * *height);
    if (overview->RasterIO(GF_Read, 0, 0, *width, *height, values.data(), *width, *height,
                           GDT_Float32, 0, 0, nullptr) != CE_None) {
      values.clear();
    }
  }
  GDALClose(dataset);
  return values;
}

struct FloodplainRow {
  std::string profile_id, alias, description, depth_file;
  // The fields area_UNIT2, volume_UNIT3, max_depth_UNIT and mean_depth_UNIT;
  // `unit` is UNIT ("m", "ft", "units"), the same in each, else "mixed".
  double area = 0, volume = 0, max_depth = 0;
  std::optional<double> mean_depth;
  std::string unit;
  std::optional<double> coverage_pct;
  bool complete = false;
  double geometry_area = 0;
  OGREnvelope envelope;
  std::string geometry_type;
};

inline std::vector<FloodplainRow> ReadFloodplain(const std::string& path,
                                                 std::string* srs_wkt = nullptr) {
  std::vector<FloodplainRow> rows;
  GDALDataset* dataset =
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) return rows;
  OGRLayer* layer = dataset->GetLayerByName("floodplain");
  if (layer == nullptr) {
    GDALClose(dataset);
    return rows;
  }
  if (srs_wkt && layer->GetSpatialRef()) {
    char* wkt = nullptr;
    layer->GetSpatialRef()->exportToWkt(&wkt);
    *srs_wkt = wkt ? wkt : "";
    CPLFree(wkt);
  }
  for (auto& feature : *layer) {
    FloodplainRow row;
    row.profile_id = feature->GetFieldAsString("profile_id");
    row.alias = feature->GetFieldAsString("alias");
    row.description = feature->GetFieldAsString("description");
    row.depth_file = feature->GetFieldAsString("depth_file");
    for (int i = 0; i < feature->GetFieldCount(); ++i) {
      const std::string name = feature->GetFieldDefnRef(i)->GetNameRef();
      const struct {
        const char* prefix;
        const char* power;
        double* value;
      } numbers[] = {{"area_", "2", &row.area},
                     {"volume_", "3", &row.volume},
                     {"max_depth_", "", &row.max_depth},
                     {"mean_depth_", "", nullptr}};
      for (const auto& n : numbers) {
        if (name.rfind(n.prefix, 0) != 0) continue;
        std::string unit = name.substr(std::string(n.prefix).size());
        if (!std::string(n.power).empty() && !unit.empty() && unit.back() == n.power[0]) {
          unit.pop_back();
        }
        row.unit = row.unit.empty() || row.unit == unit ? unit : "mixed";
        if (n.value) {
          *n.value = feature->GetFieldAsDouble(i);
        } else if (!feature->IsFieldNull(i)) {
          row.mean_depth = feature->GetFieldAsDouble(i);
        }
      }
    }
    const int coverage = feature->GetFieldIndex("dem_coverage_pct");
    if (coverage >= 0 && !feature->IsFieldNull(coverage)) {
      row.coverage_pct = feature->GetFieldAsDouble(coverage);
    }
    row.complete = feature->GetFieldAsInteger("complete") != 0;
    if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
      row.geometry_type = geometry->getGeometryName();
      geometry->getEnvelope(&row.envelope);
      if (const auto* surface = dynamic_cast<const OGRMultiPolygon*>(geometry)) {
        row.geometry_area = surface->get_Area();
      }
    }
    rows.push_back(row);
  }
  GDALClose(dataset);
  return rows;
}
