#include "mapping/geometry/PackedRtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries in memory, handed out as many as asked for.
class MemoryCells : public RtreeCells {
 public:
  void Add(int64_t id, const RtreeBox& box) {
    const size_t at = cells_.size();
    cells_.resize(at + kRtreeCellBytes);
    PutRtreeCell(cells_.data() + at, id, box);
    bounds_ = count_++ == 0 ? box : Union(bounds_, box);
  }
  size_t size() const override { return count_; }
  const RtreeBox& bounds() const override { return bounds_; }
  void Rewind() override { at_ = 0; }
  size_t Next(unsigned char* cells, size_t max_cells) override {
    const size_t take = std::min(max_cells, count_ - at_);
    std::copy_n(cells_.data() + at_ * kRtreeCellBytes, take * kRtreeCellBytes, cells);
    at_ += take;
    return take;
  }

 private:
  std::vector<unsigned char> cells_;
  size_t count_ = 0, at_ = 0;
  RtreeBox bounds_;
};

// What the layout wrote, as the R-tree's three tables hold it.
struct Tree : RtreeNodeSink {
  std::map<int64_t, std::vector<unsigned char>> nodes;
  std::vector<int64_t> written;  // node numbers in the order written
  std::map<int64_t, int64_t> leaf_of, parent_of;
  std::vector<std::vector<int64_t>> leaf_batches{{}};

  void Node(int64_t number, const std::vector<unsigned char>& data) override {
    EXPECT_TRUE(nodes.emplace(number, data).second) << "node " << number << " twice";
    written.push_back(number);
  }
  void Leaf(int64_t entry, int64_t node) override {
    EXPECT_TRUE(leaf_of.emplace(entry, node).second) << "entry " << entry << " twice";
    leaf_batches.back().push_back(entry);
  }
  void Parent(int64_t node, int64_t parent) override {
    EXPECT_TRUE(parent_of.emplace(node, parent).second) << "node " << node << " has two parents";
  }

  static size_t Count(const std::vector<unsigned char>& node) { return node[2] << 8 | node[3]; }
  const unsigned char* Cell(int64_t node, size_t i) const {
    return nodes.at(node).data() + 4 + i * kRtreeCellBytes;
  }
  // The nodes that leaf_of names.
  std::set<int64_t> Leaves() const {
    std::set<int64_t> leaves;
    for (const auto& [entry, node] : leaf_of) leaves.insert(node);
    return leaves;
  }
  // The entries below `node`, depth first, the levels of its leaves, the
  // cell counts of each level.
  void Walk(int64_t node, int level, std::vector<int64_t>& entries, std::set<int>& leaf_levels,
            std::vector<std::vector<size_t>>& counts) const {
    const size_t cells = Count(nodes.at(node));
    if (counts.size() <= size_t(level)) counts.resize(level + 1);
    counts[level].push_back(cells);
    const bool leaf = Leaves().count(node) > 0;
    for (size_t i = 0; i < cells; ++i) {
      const int64_t id = RtreeCellId(Cell(node, i));
      if (leaf) {
        entries.push_back(id);
        EXPECT_EQ(leaf_of.at(id), node);
        continue;
      }
      EXPECT_EQ(parent_of.at(id), node);
      // A child's box in its parent holds every cell of the child.
      const RtreeBox box = RtreeCellBox(Cell(node, i));
      for (size_t j = 0; j < Count(nodes.at(id)); ++j) {
        const RtreeBox inner = RtreeCellBox(Cell(id, j));
        EXPECT_TRUE(box.min_x <= inner.min_x && inner.max_x <= box.max_x &&
                    box.min_y <= inner.min_y && inner.max_y <= box.max_y);
      }
      Walk(id, level + 1, entries, leaf_levels, counts);
    }
    if (leaf) leaf_levels.insert(level);
  }
};

size_t NodeBytes(size_t fanout) { return 4 + fanout * kRtreeCellBytes; }

TEST(PackedRtree, LevelsUpToTheRootsChildren) {
  const struct {
    size_t entries, fanout;
    std::vector<size_t> levels;
  } cases[] = {
      {1, 3, {1}},     {3, 3, {1}},         {4, 3, {2}},      {9, 3, {3}},         {10, 3, {4, 2}},
      {27, 3, {9, 3}}, {28, 3, {10, 4, 2}}, {2601, 51, {51}}, {2602, 51, {52, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RtreeLevels(c.entries, c.fanout), c.levels) << c.entries << " / " << c.fanout;
  }
}

// Every entry is in exactly one leaf, all leaves at one depth, which the root
// (node 1) says; every node but the root has one parent whose cell holds its
// box; the nodes of a level differ by at most one cell and hold at most the
// fan-out; the leaves of entries come in increasing order of ids.
TEST(PackedRtree, EveryEntryOnceInEvenNodes) {
  const struct {
    size_t entries, fanout;
  } cases[] = {{1, 3}, {3, 3}, {4, 3}, {10, 3}, {28, 3}, {100, 4}, {1000, 7}, {5000, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, fan-out " + std::to_string(c.fanout));
    MemoryCells cells;
    for (size_t i = 0; i < c.entries; ++i) {
      const float x = float(i % 37) * 10, y = float(i / 37) * 10;
      cells.Add(int64_t(c.entries * 3 - i), {x, x + 5, y, y + 5});
    }
    Tree tree;
    PackRtree(cells, NodeBytes(c.fanout), tree);
    ASSERT_TRUE(tree.nodes.count(1));
    EXPECT_EQ(tree.written.back(), 1) << "the root is finished last";
    EXPECT_EQ(tree.parent_of.count(1), 0u);
    std::vector<int64_t> entries;
    std::set<int> leaf_levels;
    std::vector<std::vector<size_t>> counts;
    tree.Walk(1, 0, entries, leaf_levels, counts);
    ASSERT_EQ(leaf_levels.size(), 1u);
    const std::vector<unsigned char>& root = tree.nodes.at(1);
    EXPECT_EQ(root[0] << 8 | root[1], *leaf_levels.begin());
    EXPECT_EQ(entries.size(), c.entries);
    EXPECT_EQ(std::set<int64_t>(entries.begin(), entries.end()).size(), c.entries);
    EXPECT_EQ(tree.leaf_of.size(), c.entries);
    EXPECT_EQ(tree.parent_of.size() + 1, tree.nodes.size());
    for (const std::vector<size_t>& level : counts) {
      const auto [fewest, most] = std::minmax_element(level.begin(), level.end());
      EXPECT_LE(*most - *fewest, 1u);
      EXPECT_LE(*most, c.fanout);
    }
    for (const auto& batch : tree.leaf_batches)
      EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
  }
  MemoryCells none;
  Tree empty;
  PackRtree(none, NodeBytes(3), empty);
  EXPECT_TRUE(empty.nodes.empty());
}

// The curve visits the blocks of the square one after another, each next to
// the last: sorted by their index, the corners of the 16 x 16 blocks step by
// one block, up, down, left or right.
TEST(PackedRtree, TheHilbertCurveStepsToANeighbour) {
  const uint32_t side = 4096;
  std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> corners;
  for (uint32_t x = 0; x < 65536; x += side) {
    for (uint32_t y = 0; y < 65536; y += side) corners.push_back({HilbertIndex(x, y), {x, y}});
  }
  std::sort(corners.begin(), corners.end());
  for (size_t i = 1; i < corners.size(); ++i) {
    const auto [x0, y0] = corners[i - 1].second;
    const auto [x1, y1] = corners[i].second;
    EXPECT_EQ(std::abs(int(x1) - int(x0)) + std::abs(int(y1) - int(y0)), int(side))
        << "block " << i << " at " << x1 << ", " << y1;
    EXPECT_LT(corners[i - 1].first, corners[i].first);
  }
  EXPECT_EQ(corners.front().second, std::make_pair(0u, 0u));
  EXPECT_EQ(HilbertIndex(65535, 0), 65536u * 65536u - 1) << "it ends in the other bottom corner";
}

// Entries added in a scrambled order end up in leaves of close neighbours;
// and the curve orders each run alone, so a later run's entries never come
// before an earlier run's.
TEST(PackedRtree, LeavesHoldNeighboursRunByRun) {
  MemoryCells scrambled;
  for (int i = 0; i < 256; ++i) {
    const int j = (i * 97) % 256;  // every cell of the 16 x 16 lattice once
    scrambled.Add(i + 1, {float(j % 16), float(j % 16), float(j / 16), float(j / 16)});
  }
  Tree tree;
  PackRtree(scrambled, NodeBytes(4), tree);
  double perimeters = 0;
  size_t leaves = 0;
  for (const int64_t number : tree.Leaves()) {
    const std::vector<unsigned char>& node = tree.nodes.at(number);
    RtreeBox box = RtreeCellBox(node.data() + 4);
    for (size_t i = 1; i < Tree::Count(node); ++i)
      box = Union(box, RtreeCellBox(tree.Cell(number, i)));
    perimeters += (box.max_x - box.min_x) + (box.max_y - box.min_y);
    ++leaves;
  }
  EXPECT_EQ(leaves, 64u);
  // Four neighbours span 2 or 3 cells; the scrambled order would span most of the 15.
  EXPECT_LT(perimeters / leaves, 3.0);

  MemoryCells two_runs;
  for (size_t i = 0; i < 2 * kRtreeSortRun; ++i) {
    const float x = float(i % 256) + (i < kRtreeSortRun ? 1000 : 0), y = float(i / 256 % 256);
    two_runs.Add(int64_t(i + 1), {x, x, y, y});
  }
  Tree runs;
  PackRtree(two_runs, NodeBytes(51), runs);
  std::vector<int64_t> in_leaf_order;
  const std::set<int64_t> leaf_nodes = runs.Leaves();
  for (int64_t number : runs.written) {
    const auto& node = runs.nodes.at(number);
    if (!leaf_nodes.count(number)) continue;
    for (size_t i = 0; i < Tree::Count(node); ++i)
      in_leaf_order.push_back(RtreeCellId(runs.Cell(number, i)));
  }
  ASSERT_EQ(in_leaf_order.size(), 2 * kRtreeSortRun);
  const auto first_of_second = std::find_if(in_leaf_order.begin(), in_leaf_order.end(),
                                            [](int64_t id) { return id > int64_t(kRtreeSortRun); });
  EXPECT_EQ(first_of_second - in_leaf_order.begin(), std::ptrdiff_t(kRtreeSortRun));
}

}  // namespace
