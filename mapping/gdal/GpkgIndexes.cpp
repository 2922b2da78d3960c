/*
 * Fills a GeoPackage's spatial indexes in one go at the end instead of row by row. Add() registers
 * a layer and hands out the store that AddFeature() puts its boxes into. Prepare() has GDAL create
 * each R-tree, then saves and drops its triggers, so that rows inserted afterwards do not update
 * it. Write() opens the file with a SQLite connection of its own, writes the R-trees from the
 * gathered boxes and recreates the triggers. GpkgBulkLoad separately turns off SQLite's journal
 * and flushes for GDAL on the current thread while it lives.
 */
#include "mapping/gdal/GpkgIndexes.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalErrors.h"

namespace {

// GpkgIndexes::Write() picks these by position: the journal setting must stay first and the
// synchronous one second.
constexpr const char* kBulkSettings[] = {"OGR_SQLITE_JOURNAL", "OGR_SQLITE_SYNCHRONOUS"};

// The rows of an SQL query on `dataset`, each as its columns' texts.
std::vector<std::vector<std::string>> QueryRows(GDALDataset& dataset, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  OGRLayer* result = dataset.ExecuteSQL(sql.c_str(), nullptr, nullptr);
  // Null comes both from a statement without a result, such as DROP TRIGGER, and from one that
  // failed; callers tell them apart through their GdalErrorScope.
  if (result == nullptr) return rows;
  while (OGRFeature* feature = result->GetNextFeature()) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int i = 0; i < feature->GetFieldCount(); ++i) row.push_back(feature->GetFieldAsString(i));
    OGRFeature::DestroyFeature(feature);
  }
  dataset.ReleaseResultSet(result);
  return rows;
}

}  // namespace

GpkgBulkLoad::GpkgBulkLoad() {
  for (const char* name : kBulkSettings) {
    // A value that is already set wins, and is not put in `set_`, so the destructor leaves it
    // alone.
    if (CPLGetConfigOption(name, nullptr) != nullptr) continue;
    CPLSetThreadLocalConfigOption(name, "OFF");
    set_.push_back(name);
  }
}

GpkgBulkLoad::~GpkgBulkLoad() {
  // The options belong to the thread, so the object must be destroyed on the thread that made it.
  for (const char* name : set_) CPLSetThreadLocalConfigOption(name, nullptr);
}

// One layer's index: its table, column and R-tree, the triggers GDAL made
// for it (their SQL), and the boxes gathered.
struct GpkgIndexes::Index {
  std::string table, geometry_column, rtree;
  std::vector<std::string> triggers;
  std::unique_ptr<RtreeEntries> entries;
};

GpkgIndexes::GpkgIndexes(std::string path, std::string name, Warnings& warnings)
    : path_(std::move(path)), name_(std::move(name)), warnings_(warnings) {}

GpkgIndexes::~GpkgIndexes() = default;

RtreeEntries& GpkgIndexes::Add(const std::string& table, const std::string& geometry_column) {
  auto index = std::make_unique<Index>();
  index->table = table;
  index->geometry_column = geometry_column;
  // Must equal the name GDAL gives the R-tree, since Prepare() looks it up: table "roads" with
  // column "geom" gives "rtree_roads_geom".
  index->rtree = "rtree_" + table + "_" + geometry_column;
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  index->entries = std::make_unique<RtreeEntries>(folder.empty() ? "." : folder, name_);
  indexes_.push_back(std::move(index));
  // The entries are held by pointer, so this reference stays valid when more layers are added,
  // until Write() clears them.
  return *indexes_.back()->entries;
}

void GpkgIndexes::AddFeature(RtreeEntries& entries, int64_t fid,
                             const std::vector<Coordinate>& points) {
  // `points` must not be empty. The points (3, 1) and (1, 5) give the box x 1 to 3, y 1 to 5.
  double min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
  for (const Coordinate& point : points) {
    min_x = std::min(min_x, point.x);
    max_x = std::max(max_x, point.x);
    min_y = std::min(min_y, point.y);
    max_y = std::max(max_y, point.y);
  }
  // A box that is not finite cannot be indexed (nor would SQLite index it).
  if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) ||
      !std::isfinite(max_y)) {
    return;
  }
  entries.Add(fid, RtreeBoxAround(min_x, max_x, min_y, max_y));
}

void GpkgIndexes::Prepare(GDALDataset& dataset) {
  for (const auto& index : indexes_) {
    const std::string failure = "cannot create the spatial index of layer " + index->table;
    GdalErrorScope errors(&warnings_, name_);
    QueryRows(dataset, "SELECT CreateSpatialIndex(" + SqlText(index->table) + ", " +
                           SqlText(index->geometry_column) + ")");
    // Success is judged by whether the R-tree's table now exists, not by what the SQL function
    // returned.
    const bool created =
        !QueryRows(dataset, "SELECT name FROM sqlite_master WHERE name = " + SqlText(index->rtree))
             .empty();
    if (!created || errors.Failed()) throw MapError(name_, 0, errors.Reason(failure));
    const std::string prefix = index->rtree + "_";
    for (const std::vector<std::string>& trigger :
         QueryRows(dataset,
                   "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                   "tbl_name = " +
                       SqlText(index->table))) {
      // The table may have triggers that do not belong to the index; those are left in place. For
      // "rtree_roads_geom_" a trigger named "rtree_roads_geom_insert" matches.
      if (trigger.size() != 2 || trigger[0].compare(0, prefix.size(), prefix) != 0) continue;
      // The SQL is saved before the drop, which removes it from the file. QueryRows() has already
      // read all rows and released its result, so no open query is in the way of the drop.
      index->triggers.push_back(trigger[1]);
      QueryRows(dataset, "DROP TRIGGER " + SqlName(trigger[0]));
    }
    if (errors.Failed()) throw MapError(name_, 0, errors.Reason(failure));
  }
}

void GpkgIndexes::Write() {
  // The file is still the hidden partial output, removed if the run fails:
  // as while GDAL wrote it, a journal and flushes would protect nothing (the
  // whole file is flushed once, before it takes the output's name). A setting
  // the user gave for GDAL's SQLite holds here too.
  sqlite3* db = nullptr;
  const std::string path = std::filesystem::absolute(path_).string();  // never read as a URI
  // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new empty database.
  // NOMUTEX requires that one thread at a time uses the connection.
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must be closed too; a null
  // one is skipped.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
  auto reason = [&] { return std::string(db ? sqlite3_errmsg(db) : "out of memory"); };
  if (opened != SQLITE_OK) {
    throw MapError(name_, 0, "cannot open it to write the spatial indexes: " + reason());
  }
  auto run = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw MapError(name_, 0, "cannot write the spatial indexes: " + reason());
    }
  };
  if (CPLGetConfigOption(kBulkSettings[0], nullptr) == nullptr) run("PRAGMA journal_mode = OFF");
  if (CPLGetConfigOption(kBulkSettings[1], nullptr) == nullptr) run("PRAGMA synchronous = OFF");
  run("BEGIN");
  for (const auto& index : indexes_) {
    try {
      WritePackedRtree(db, index->rtree, *index->entries);
    } catch (const MapError& error) {
      throw MapError(name_, 0, error.what());
    }
    // Recreated only after the R-tree is filled, so that later edits of the layer keep the index
    // up to date.
    for (const std::string& trigger : index->triggers) run(trigger);
  }
  run("COMMIT");
  // Frees the gathered boxes; references returned by Add() are invalid from here on.
  indexes_.clear();
}
