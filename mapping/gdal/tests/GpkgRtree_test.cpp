#include "mapping/gdal/GpkgRtree.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mapping/core/MapError.h"

namespace {

struct Box {
  int64_t id;
  double min_x, max_x, min_y, max_y;
};

class Database {
 public:
  Database() { sqlite3_open(":memory:", &db_); }
  ~Database() { sqlite3_close(db_); }
  sqlite3* get() { return db_; }

  void Run(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  // Every row of `sql`, each as its columns' texts joined by '|'.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += '|';
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }
  // `boxes` into the R-tree `name` through SQL, as SQLite's module fills it.
  void InsertThroughSql(const std::string& name, const std::vector<Box>& boxes) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, ("INSERT INTO " + name + " VALUES (?, ?, ?, ?, ?)").c_str(), -1,
                       &statement, nullptr);
    for (const Box& box : boxes) {
      sqlite3_bind_int64(statement, 1, box.id);
      sqlite3_bind_double(statement, 2, box.min_x);
      sqlite3_bind_double(statement, 3, box.max_x);
      sqlite3_bind_double(statement, 4, box.min_y);
      sqlite3_bind_double(statement, 5, box.max_y);
      ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Boxes along a wandering line (as a river's features come), every tenth a
// point, with coordinates of state-plane size that floats cannot hold
// exactly, some negative; or, with `scattered`, anywhere in any order.
std::vector<Box> MakeBoxes(size_t count, bool scattered) {
  std::mt19937_64 random(count);
  std::uniform_real_distribution<double> anywhere(-3e6, 3e6), step(-40, 60), size(0, 300);
  std::vector<Box> boxes;
  double x = 2040000.123, y = -13460000.456;
  for (size_t i = 0; i < count; ++i) {
    if (scattered) {
      x = anywhere(random);
      y = anywhere(random);
    } else {
      x += step(random);
      y += step(random);
    }
    const double width = i % 10 == 0 ? 0 : size(random), height = i % 10 == 0 ? 0 : size(random);
    boxes.push_back({static_cast<int64_t>(scattered ? count * 7 - i * 3 : i + 1), x, x + width, y,
                     y + height});
  }
  return boxes;
}

const char* const kRows = "SELECT id, minx, maxx, miny, maxy FROM %s ORDER BY id";

std::string Query(const char* pattern, const std::string& table) {
  const std::string sql = pattern;
  const size_t at = sql.find("%s");
  return sql.substr(0, at) + table + sql.substr(at + 2);
}

}  // namespace

// Written whole, the tree holds exactly what SQLite's own inserts put in a
// tree (the same ids, the same rounded floats), passes SQLite's own check,
// and answers window queries as that tree does: an empty layer, a root that
// is a leaf, the first counts that need another level, several levels and
// several sorted runs, entries in and beyond the memory buffer, in the order
// of a river and scattered.
TEST(GpkgRtreeTest, MatchesSqlitesOwnTree) {
  const auto scratch = std::filesystem::temp_directory_path().string();
  for (const auto& [count, scattered] : std::vector<std::tuple<size_t, bool>>{
           {0, false}, {1, false}, {51, false}, {52, false}, {2601, false}, {2602, true},
           {140000, false}, {20000, true}}) {
    SCOPED_TRACE(std::to_string(count) + (scattered ? " scattered" : ""));
    Database db;
    db.Run("CREATE VIRTUAL TABLE packed USING rtree(id, minx, maxx, miny, maxy)");
    db.Run("CREATE VIRTUAL TABLE filled USING rtree(id, minx, maxx, miny, maxy)");
    const std::vector<Box> boxes = MakeBoxes(count, scattered);
    RtreeEntries entries(scratch, "test.gpkg", 1000);
    for (const Box& box : boxes) {
      entries.Add(box.id, RtreeBoxAround(box.min_x, box.max_x, box.min_y, box.max_y));
    }
    db.InsertThroughSql("filled", boxes);
    WritePackedRtree(db.get(), "packed", entries);

    EXPECT_EQ(db.Rows("SELECT rtreecheck('packed')"), std::vector<std::string>{"ok"});
    EXPECT_EQ(db.Rows(Query(kRows, "packed")), db.Rows(Query(kRows, "filled")));
    for (const std::string window :
         {"minx <= 2041000 AND maxx >= 2040500 AND miny <= -13459000 AND maxy >= -13459900",
          "minx <= 0 AND maxx >= -1e6 AND miny <= 5e5 AND maxy >= -5e5",
          "minx <= 1e7 AND maxx >= -1e7 AND miny <= 1e8 AND maxy >= -1e8"}) {
      const std::string query = "SELECT id FROM %s WHERE " + window + " ORDER BY id";
      EXPECT_EQ(db.Rows(Query(query.c_str(), "packed")), db.Rows(Query(query.c_str(), "filled")))
          << window;
    }
    // SQLite keeps it up to date as any other.
    db.Run("DELETE FROM packed WHERE id IN (SELECT id FROM filled LIMIT 30)");
    db.Run("INSERT INTO packed VALUES (99999999, 1, 2, 3, 4)");
    EXPECT_EQ(db.Rows("SELECT rtreecheck('packed')"), std::vector<std::string>{"ok"});
  }
}

TEST(GpkgRtreeTest, RefusesATreeThatIsNotEmpty) {
  Database db;
  db.Run("CREATE VIRTUAL TABLE tree USING rtree(id, minx, maxx, miny, maxy)");
  db.Run("INSERT INTO tree VALUES (1, 0, 1, 0, 1)");
  RtreeEntries entries(std::filesystem::temp_directory_path().string(), "test.gpkg");
  entries.Add(2, RtreeBoxAround(0, 1, 0, 1));
  EXPECT_THROW(WritePackedRtree(db.get(), "tree", entries), MapError);
  EXPECT_THROW(WritePackedRtree(db.get(), "no_such_tree", entries), MapError);
}

// Entries beyond the buffer go to a scratch file without a name; a folder
// that cannot hold one is reported as the output's, with the reason.
TEST(GpkgRtreeTest, TheScratchFileIsTheOutputs) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("gpkg_rtree_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  RtreeEntries entries(dir.string(), "out.gpkg", 2);
  for (int64_t id = 1; id <= 7; ++id) entries.Add(id, RtreeBoxAround(id, id + 1, 0, 1));
  EXPECT_TRUE(fs::is_empty(dir));
  std::vector<unsigned char> cells(7 * kRtreeCellBytes);
  entries.Rewind();
  size_t got = 0;
  while (size_t read = entries.Next(cells.data() + got * kRtreeCellBytes, 7 - got)) got += read;
  ASSERT_EQ(got, 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(RtreeCellId(cells.data() + i * kRtreeCellBytes), i + 1);
  fs::remove_all(dir);

  RtreeEntries nowhere((dir / "gone").string(), "out.gpkg", 1);
  nowhere.Add(1, RtreeBoxAround(0, 1, 0, 1));
  try {
    nowhere.Add(2, RtreeBoxAround(0, 1, 0, 1));
    ADD_FAILURE() << "no scratch file, no failure";
  } catch (const MapError& error) {
    EXPECT_STREQ(error.what(),
                 "out.gpkg: cannot create a scratch file for its spatial index: Path not found");
  }
}
