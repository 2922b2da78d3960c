// Which wet cells connect to the channel (8 neighbours), found strip by strip
// so that memory does not depend on the size of the grid.
//
// The first pass labels the wet cells of each strip (its components, in scan
// order) and keeps only what crosses strip edges: a component that touches
// the first or last row of its strip gets a node in a union-find, joined
// with the components of the strip above that it touches. The second pass
// sees the same strips again (the same wet and channel cells), labels them
// the same way and keeps a component when it reaches the channel: within
// its strip, or through the nodes joined in the first pass. What stays in
// memory is one row of node numbers and a node per component that crosses a
// strip edge.
//
// Cells are bytes: kWet marks a wet cell, kChannel a cell under the channel.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class WetConnectivity {
 public:
  static constexpr uint8_t kWet = 1;
  static constexpr uint8_t kChannel = 2;

  explicit WetConnectivity(int width);

  // First pass: the next strip (`rows` whole rows, top to bottom).
  void Scan(std::span<const uint8_t> cells, int rows);
  // Second pass, after the first: the same strips in the same order, with
  // the same wet and channel cells; clears kWet of every wet cell that does
  // not reach the channel.
  void Keep(std::span<uint8_t> cells, int rows);

  // Wet cells seen in the first pass that lie under the channel.
  uint64_t ChannelCells() const { return channel_cells_; }

 private:
  // The components of one strip: `labels_` 1..count per wet cell, with
  // per component whether it reaches the channel and whether it touches the
  // strip's first or last row.
  int LabelStrip(std::span<const uint8_t> cells, int rows);
  uint32_t Root(uint32_t node);

  int width_;
  // Of the strip being labelled.
  std::vector<uint32_t> labels_;
  std::vector<uint32_t> provisional_;  // union-find of provisional labels
  std::vector<uint32_t> compact_;      // provisional root -> component
  std::vector<uint8_t> channel_, edge_;
  // Across strips.
  std::vector<uint32_t> parent_;          // union-find of edge components (nodes)
  std::vector<uint8_t> reaches_;          // per node root: reaches the channel
  std::vector<uint32_t> strip_nodes_;     // per strip, its edge components' nodes in order
  std::vector<size_t> strip_first_node_;  // per strip, where its nodes start in strip_nodes_
  std::vector<uint32_t> last_row_;        // node of each cell of the last row seen (0: none)
  size_t keep_strip_ = 0;
  uint64_t channel_cells_ = 0;
};
