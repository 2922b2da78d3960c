// A packed R-tree of boxes: the layout of the spatial index that a GeoPackage
// keeps in an SQLite R-tree, built whole from the boxes of a layer's features
// instead of row by row (GpkgRtree.h writes it into the database).
//
// The leaves take the entries nearly in the order they were added (an export
// lists its features river by river, section by section, so neighbours in the
// file are neighbours on the map), each run of them (what one read of the
// entries gives, at most kRtreeSortRun) put in the order of a Hilbert curve
// over the layer's extent first, so that a leaf holds entries close together. Every level is as
// evenly filled as it can be: the nodes of a level hold n or n + 1 cells, at most the fan-out of a
// node. The levels above are built once each from the one below, their open node kept until it is
// full, so that memory does not grow with the layer. All leaves are at one depth; the root is node
// 1 and says the depth; the other nodes are numbered from 2 in the order they are finished.
//
// The node format is that of SQLite's R-tree module for two dimensions: a node
// of `node_bytes` (as the table was created) starts with its depth (2 bytes,
// read in the root only) and its number of cells (2 bytes), then its cells of
// kRtreeCellBytes: the id (a row or a child node) and min x, max x, min y,
// max y as 32-bit floats, all big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A box as the R-tree stores it: 32-bit floats that hold the box of doubles.
struct RtreeBox {
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// The box that SQLite's R-tree module stores for the box of doubles: each
// minimum rounded down to a float, each maximum up (so the stored box holds
// the true one), with the module's own rounding, so that the index holds the
// same numbers as one filled through SQL.
RtreeBox RtreeBoxAround(double min_x, double max_x, double min_y, double max_y);
// The smallest box that holds both.
RtreeBox Union(const RtreeBox& a, const RtreeBox& b);

// An id and a box, as a cell of an R-tree node.
constexpr size_t kRtreeCellBytes = 24;
void PutRtreeCell(unsigned char* cell, int64_t id, const RtreeBox& box);
int64_t RtreeCellId(const unsigned char* cell);
RtreeBox RtreeCellBox(const unsigned char* cell);

// The entries are put in Hilbert order a run of this many at a time.
constexpr size_t kRtreeSortRun = 65536;

// The position of the point (x, y), each 0 to 65535, along a Hilbert curve
// that fills the square: points close on the curve are close in the square.
uint32_t HilbertIndex(uint32_t x, uint32_t y);

// The entries of a tree as cells, in the order they were added.
class RtreeCells {
 public:
  virtual ~RtreeCells() = default;
  virtual size_t size() const = 0;
  // The box of every entry; meaningless while there is none.
  virtual const RtreeBox& bounds() const = 0;
  // Starts reading from the first entry again.
  virtual void Rewind() = 0;
  // Puts the next cells, at most `max_cells`, in `cells`; returns how many,
  // 0 at the end. What one call gives is one run of the Hilbert order.
  virtual size_t Next(unsigned char* cells, size_t max_cells) = 0;
};

// Where the tree goes: its nodes, the leaf of each entry, the parent of each
// node but the root (the three tables of SQLite's R-tree).
class RtreeNodeSink {
 public:
  virtual ~RtreeNodeSink() = default;
  // Node `number`, `node_bytes` long; each number comes once.
  virtual void Node(int64_t number, const std::vector<unsigned char>& data) = 0;
  // The leaves of entries, in increasing order of the entries' ids within
  // each batch (a store appends rows in order without looking for their
  // place); batches come a leaf run at a time.
  virtual void Leaf(int64_t entry, int64_t node) = 0;
  virtual void Parent(int64_t node, int64_t parent) = 0;
};

// How many nodes each level has, the leaves first, up to the level whose
// nodes fit in the root (the root itself when the leaves are one node):
// `entries` > 0 cells, at most `fanout` (2 or more) a node.
std::vector<size_t> RtreeLevels(size_t entries, size_t fanout);

// Writes the packed tree of `entries` to `sink`, nodes of `node_bytes`
// (at least 4 + 2 cells). Nothing for no entries. Throws std::runtime_error
// when the entries end before their count.
void PackRtree(RtreeCells& entries, size_t node_bytes, RtreeNodeSink& sink);
