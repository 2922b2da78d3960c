// A GeoPackage's spatial index written as a packed R-tree (PackedRtree.h).
//
// A GeoPackage indexes each geometry column in an SQLite R-tree (a virtual
// table "rtree_TABLE_COLUMN" kept in three ordinary tables: its nodes, the
// node of each row, the parent of each node). Filled row by row, through the
// R-tree's own inserts, every row pays for finding its leaf and for splitting
// nodes, which for millions of features costs more than writing the features.
// Here the boxes of a layer's features are gathered while they are written
// (RtreeEntries), and the finished tree is written straight into those three
// tables.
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

#include "common/FileDescriptor.h"
#include "mapping/geometry/PackedRtree.h"

struct sqlite3;

// The ids and boxes of one layer's features, in the order they were added:
// a buffer in memory, and beyond it a scratch file in `scratch_folder`
// without a name there (nothing is left behind, however the run ends).
// Throws MapError naming `name` (the output the index belongs to) when the
// scratch file cannot be created, written or read.
class RtreeEntries : public RtreeCells {
 public:
  RtreeEntries(std::string scratch_folder, std::string name, size_t buffer_entries = 8192);
  RtreeEntries(const RtreeEntries&) = delete;
  RtreeEntries& operator=(const RtreeEntries&) = delete;

  void Add(int64_t id, const RtreeBox& box);
  size_t size() const override { return count_; }
  const RtreeBox& bounds() const override { return bounds_; }
  void Rewind() override;
  size_t Next(unsigned char* cells, size_t max_cells) override;

 private:
  void Spill();

  std::string scratch_folder_;
  std::string name_;
  size_t buffer_entries_;
  std::vector<unsigned char> buffer_;  // cells not yet in the file
  FileDescriptor file_;
  uint64_t file_bytes_ = 0;
  size_t count_ = 0;
  RtreeBox bounds_;
  uint64_t read_offset_ = 0;  // in the file
  size_t read_buffer_ = 0;    // in buffer_, once the file is read
};

// `name` as an SQL identifier, in double quotes.
std::string SqlName(const std::string& name);
// `text` as an SQL string literal, in single quotes.
std::string SqlText(const std::string& text);

// Writes `entries` as the whole content of the R-tree `rtree` (the virtual
// table's name) of the open database `db`, which must be empty, as created.
// Runs in the caller's transaction. Throws MapError, with SQLite's message,
// when the tree is not an empty two-dimensional R-tree or cannot be written.
void WritePackedRtree(sqlite3* db, const std::string& rtree, RtreeEntries& entries);
