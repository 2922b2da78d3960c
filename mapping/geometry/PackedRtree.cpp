#include "mapping/geometry/PackedRtree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// SQLite's R-tree rounds a double that does not fit a float exactly by
// scaling it by one part in 2^23 towards or away from zero, and converting
// that: the float may be a little further out than the nearest one.
constexpr double kTowardsZero = 1.0 - 1.0 / 8388608.0;
constexpr double kAwayFromZero = 1.0 + 1.0 / 8388608.0;

float RoundDown(double value) {
  float rounded = static_cast<float>(value);
  if (rounded > value) {
    rounded = static_cast<float>(value * (value < 0 ? kAwayFromZero : kTowardsZero));
  }
  return rounded;
}

float RoundUp(double value) {
  float rounded = static_cast<float>(value);
  if (rounded < value) {
    rounded = static_cast<float>(value * (value < 0 ? kTowardsZero : kAwayFromZero));
  }
  return rounded;
}

void PutBigEndian(unsigned char* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

uint64_t GetBigEndian(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | in[i];
  return value;
}

void PutFloat(unsigned char* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutBigEndian(out, bits, 4);
}

float GetFloat(const unsigned char* in) {
  const auto bits = static_cast<uint32_t>(GetBigEndian(in, 4));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The entries in runs of kRtreeSortRun, each run in the order of the Hilbert
// curve of the centres of their boxes over `bounds`.
class HilbertRuns {
 public:
  HilbertRuns(RtreeCells& entries, const RtreeBox& bounds)
      : entries_(entries),
        min_x_(bounds.min_x),
        min_y_(bounds.min_y),
        scale_x_(Scale(bounds.min_x, bounds.max_x)),
        scale_y_(Scale(bounds.min_y, bounds.max_y)) {
    entries_.Rewind();
  }

  // Copies up to `max_cells` cells to `out`; returns how many (0 at the end).
  size_t Next(unsigned char* out, size_t max_cells) {
    if (taken_ == order_.size() && !Fill()) return 0;
    const size_t take = std::min(max_cells, order_.size() - taken_);
    for (size_t i = 0; i < take; ++i) {
      std::memcpy(out + i * kRtreeCellBytes,
                  run_.data() + size_t{order_[taken_ + i].second} * kRtreeCellBytes,
                  kRtreeCellBytes);
    }
    taken_ += take;
    return take;
  }

 private:
  static double Scale(float low, float high) {
    return high > low ? 65535.0 / (static_cast<double>(high) - low) : 0.0;
  }
  uint32_t Grid(float value, float low, double scale) const {
    const double at = (static_cast<double>(value) - low) * scale;
    return static_cast<uint32_t>(std::clamp(at, 0.0, 65535.0));
  }

  bool Fill() {
    run_.resize(kRtreeSortRun * kRtreeCellBytes);
    const size_t cells = entries_.Next(run_.data(), kRtreeSortRun);
    if (cells == 0) return false;
    order_.resize(cells);
    for (size_t i = 0; i < cells; ++i) {
      const RtreeBox box = RtreeCellBox(run_.data() + i * kRtreeCellBytes);
      const uint32_t x = Grid(box.min_x / 2 + box.max_x / 2, min_x_, scale_x_);
      const uint32_t y = Grid(box.min_y / 2 + box.max_y / 2, min_y_, scale_y_);
      order_[i] = {HilbertIndex(x, y), static_cast<uint32_t>(i)};
    }
    // Entries at one spot keep the order they were written in.
    std::sort(order_.begin(), order_.end());
    taken_ = 0;
    return true;
  }

  RtreeCells& entries_;
  float min_x_, min_y_;
  double scale_x_, scale_y_;
  std::vector<unsigned char> run_;
  std::vector<std::pair<uint32_t, uint32_t>> order_;  // curve position, cell in run_
  size_t taken_ = 0;
};

// How many of `total` go into part `index` of `parts` parts, as evenly as
// they can: no node of a level holds more than one more than another.
size_t PartSize(size_t total, size_t parts, size_t index) {
  return total / parts + (index < total % parts ? 1 : 0);
}

// The levels above the leaves while the leaves are written: each level's open
// node, filled as its children are finished and written when full.
class UpperLevels {
 public:
  UpperLevels(std::vector<size_t> level_nodes, size_t node_bytes, RtreeNodeSink& sink)
      : level_nodes_(std::move(level_nodes)),
        depth_(level_nodes_.back() == 1 ? 0 : level_nodes_.size()),
        node_bytes_(node_bytes),
        open_(depth_ + 1),
        sink_(sink) {}

  // The depth of the root: 0 when the leaves are one node, the root.
  size_t Depth() const { return depth_; }
  // The number of the next node that is not the root.
  int64_t NewNode() { return next_node_++; }

  // Adds the finished node `child` with its `box` to its parent at `level`
  // (1: the leaves' parents); a parent that is full is written and goes to
  // its own parent.
  void AddChild(size_t level, int64_t child, RtreeBox box) {
    for (;; ++level) {
      OpenNode& parent = open_[level];
      if (parent.cells == 0) Start(level, parent, box);
      PutRtreeCell(parent.data.data() + 4 + parent.cells * kRtreeCellBytes, child, box);
      parent.box = Union(parent.box, box);
      sink_.Parent(child, parent.number);
      if (++parent.cells < parent.wanted) return;
      sink_.Node(parent.number, parent.data);
      parent.cells = 0;
      ++parent.index;
      if (level == depth_) return;
      child = parent.number;
      box = parent.box;
    }
  }

 private:
  struct OpenNode {
    std::vector<unsigned char> data;
    int64_t number = 0;
    size_t index = 0, cells = 0, wanted = 0;  // the node's place in its level; its cells
    RtreeBox box;
  };

  void Start(size_t level, OpenNode& node, const RtreeBox& box) {
    const bool root = level == depth_;
    node.number = root ? 1 : NewNode();
    node.wanted = root ? level_nodes_[level - 1]
                       : PartSize(level_nodes_[level - 1], level_nodes_[level], node.index);
    node.data.assign(node_bytes_, 0);
    PutBigEndian(node.data.data(), root ? depth_ : 0, 2);  // read in the root only
    PutBigEndian(node.data.data() + 2, node.wanted, 2);
    node.box = box;
  }

  std::vector<size_t> level_nodes_;
  size_t depth_;
  size_t node_bytes_;
  std::vector<OpenNode> open_;  // level `depth_` is the root, node 1
  int64_t next_node_ = 2;
  RtreeNodeSink& sink_;
};

}  // namespace

RtreeBox RtreeBoxAround(double min_x, double max_x, double min_y, double max_y) {
  return {RoundDown(min_x), RoundUp(max_x), RoundDown(min_y), RoundUp(max_y)};
}

RtreeBox Union(const RtreeBox& a, const RtreeBox& b) {
  return {std::min(a.min_x, b.min_x), std::max(a.max_x, b.max_x), std::min(a.min_y, b.min_y),
          std::max(a.max_y, b.max_y)};
}

void PutRtreeCell(unsigned char* cell, int64_t id, const RtreeBox& box) {
  PutBigEndian(cell, static_cast<uint64_t>(id), 8);
  PutFloat(cell + 8, box.min_x);
  PutFloat(cell + 12, box.max_x);
  PutFloat(cell + 16, box.min_y);
  PutFloat(cell + 20, box.max_y);
}

int64_t RtreeCellId(const unsigned char* cell) {
  return static_cast<int64_t>(GetBigEndian(cell, 8));
}

RtreeBox RtreeCellBox(const unsigned char* cell) {
  return {GetFloat(cell + 8), GetFloat(cell + 12), GetFloat(cell + 16), GetFloat(cell + 20)};
}

uint32_t HilbertIndex(uint32_t x, uint32_t y) {
  uint32_t index = 0;
  for (uint32_t side = 1u << 15; side > 0; side >>= 1) {
    const uint32_t right = (x & side) ? 1 : 0, up = (y & side) ? 1 : 0;
    index += side * side * ((3 * right) ^ up);
    // Turn the quarter so that the curve enters and leaves it as in the whole
    // (the bits already used no longer matter).
    if (up == 0) {
      if (right == 1) {
        x = 65535 - x;
        y = 65535 - y;
      }
      std::swap(x, y);
    }
  }
  return index;
}

std::vector<size_t> RtreeLevels(size_t entries, size_t fanout) {
  std::vector<size_t> level_nodes{(entries + fanout - 1) / fanout};
  while (level_nodes.back() > fanout) {
    level_nodes.push_back((level_nodes.back() + fanout - 1) / fanout);
  }
  return level_nodes;
}

void PackRtree(RtreeCells& entries, size_t node_bytes, RtreeNodeSink& sink) {
  const size_t count = entries.size();
  if (count == 0) return;
  const size_t fanout = (node_bytes - 4) / kRtreeCellBytes;
  const std::vector<size_t> level_nodes = RtreeLevels(count, fanout);
  UpperLevels upper(level_nodes, node_bytes, sink);

  std::vector<unsigned char> leaf(node_bytes);
  // The leaf of each entry, handed on in the order of the entries, a run at a
  // time.
  std::vector<std::pair<int64_t, int64_t>> leaves_of_entries;
  auto hand_on_leaves = [&] {
    std::sort(leaves_of_entries.begin(), leaves_of_entries.end());
    for (const auto& [entry, node] : leaves_of_entries) sink.Leaf(entry, node);
    leaves_of_entries.clear();
  };
  HilbertRuns cells_in_order(entries, entries.bounds());
  for (size_t index = 0; index < level_nodes[0]; ++index) {
    const size_t cells = PartSize(count, level_nodes[0], index);
    std::fill(leaf.begin(), leaf.end(), 0);
    PutBigEndian(leaf.data() + 2, cells, 2);
    unsigned char* cell = leaf.data() + 4;
    for (size_t got = 0; got < cells;) {
      const size_t read = cells_in_order.Next(cell + got * kRtreeCellBytes, cells - got);
      if (read == 0) throw std::length_error("fewer entries than counted");
      got += read;
    }
    const int64_t number = upper.Depth() == 0 ? 1 : upper.NewNode();
    RtreeBox box = RtreeCellBox(cell);
    for (size_t i = 0; i < cells; ++i, cell += kRtreeCellBytes) {
      box = Union(box, RtreeCellBox(cell));
      leaves_of_entries.emplace_back(RtreeCellId(cell), number);
    }
    sink.Node(number, leaf);
    if (upper.Depth() > 0) upper.AddChild(1, number, box);
    if (leaves_of_entries.size() >= kRtreeSortRun) hand_on_leaves();
  }
  hand_on_leaves();
}
