// A GeoPackage's spatial index written as a packed R-tree.
//
// A GeoPackage indexes each geometry column in an SQLite R-tree (a virtual
// table "rtree_TABLE_COLUMN" kept in three ordinary tables: its nodes, the
// node of each row, the parent of each node). Filled row by row, through the
// R-tree's own inserts, every row pays for finding its leaf and for splitting
// nodes, which for millions of features costs more than writing the features.
// Here the boxes of a layer's features are gathered while they are written,
// and the finished tree is written straight into those three tables: full
// nodes, each level built once from the one below. The leaves take the
// features nearly in the order they were written (an export lists them river
// by river, section by section, so neighbours in the file are neighbours on
// the map), each run of some 65,000 of them put in the order of a Hilbert
// curve over the layer's extent first, so that a leaf holds features close
// together (the same spot of a section in every profile, rather than a whole
// section in one).
//
// The tree is what SQLite's R-tree module reads and keeps up to date: the
// node size and layout of the table as created, boxes rounded outward to
// 32-bit floats the way the module rounds them, all leaves at one depth, the
// root node 1. SQLite's rtreecheck() accepts it, and later edits of the layer
// go through the module as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

// A box as the R-tree stores it: 32-bit floats that hold the box of doubles.
struct RtreeBox {
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// The box that SQLite's R-tree module stores for the box of doubles: each
// minimum rounded down to a float, each maximum up (so the stored box holds
// the true one), with the module's own rounding, so that the index holds the
// same numbers as one filled through SQL.
RtreeBox RtreeBoxAround(double min_x, double max_x, double min_y, double max_y);

// The ids and boxes of one layer's features, in the order they were added:
// a buffer in memory, and beyond it a scratch file in `scratch_folder`,
// removed from the folder as soon as it is opened (nothing is left behind,
// however the run ends). Throws MapError when the scratch file cannot be
// written or read.
class RtreeEntries {
 public:
  explicit RtreeEntries(std::string scratch_folder, size_t buffer_entries = 8192);
  ~RtreeEntries();
  RtreeEntries(const RtreeEntries&) = delete;
  RtreeEntries& operator=(const RtreeEntries&) = delete;

  void Add(int64_t id, const RtreeBox& box);
  size_t size() const { return count_; }
  // The box of every entry; meaningless while there is none.
  const RtreeBox& bounds() const { return bounds_; }

  // Reads the entries back in order, as the R-tree's cells (each
  // kRtreeCellBytes bytes); Next returns how many cells it put in `cells`
  // (at most `max_cells`), 0 at the end. Rewind starts again.
  void Rewind();
  size_t Next(unsigned char* cells, size_t max_cells);

 private:
  void Spill();

  std::string scratch_folder_;
  size_t buffer_entries_;
  std::vector<unsigned char> buffer_;  // cells not yet in the file
  int fd_ = -1;
  uint64_t file_bytes_ = 0;
  size_t count_ = 0;
  RtreeBox bounds_;
  uint64_t read_offset_ = 0;    // in the file
  size_t read_buffer_ = 0;      // in buffer_, once the file is read
};

// `name` as an SQL identifier, in double quotes.
std::string SqlName(const std::string& name);
// `text` as an SQL string literal, in single quotes.
std::string SqlText(const std::string& text);

// An id and a box, as a cell of an R-tree node: the id, then min x, max x,
// min y, max y, all big-endian.
constexpr size_t kRtreeCellBytes = 24;

// Writes `entries` as the whole content of the R-tree `rtree` (the virtual
// table's name) of the open database `db`, which must be empty, as created.
// Runs in the caller's transaction. Throws MapError, with SQLite's message,
// when the tree is not an empty two-dimensional R-tree or cannot be written.
void WritePackedRtree(sqlite3* db, const std::string& rtree, RtreeEntries& entries);
