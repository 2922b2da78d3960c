// Which wet cells connect to the channel (8 neighbours), found strip by strip
// so that memory does not depend on the size of the grid, and so that the
// strips can be labelled by several threads at once.
//
// The first pass labels the wet cells of each strip (its components, in scan
// order; StripLabels, by any thread) and keeps only what crosses strip edges
// (StripEdges). Joined in strip order (Join), each component that touches the
// first or last row of its strip gets a node in a union-find, joined with the
// components of the strip above that it touches. The second pass sees the
// same strips again (the same wet and channel cells, in any order), labels
// them the same way and keeps a component when it reaches the channel:
// within its strip, or through the nodes joined in the first pass. What stays
// in memory is one row of node numbers and a node per component that crosses
// a strip edge.
//
// Cells are bytes: kWet marks a wet cell, kChannel a cell under the channel.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The components of the wet cells of one strip, numbered 1.. in the order
// their first cell comes in the scan; one per thread, reused strip after
// strip.
class StripLabels {
 public:
  // Labels the wet cells of `cells`: `rows` whole rows of `width` cells.
  void Label(std::span<const uint8_t> cells, int rows, int width);

  int Count() const { return components_; }
  // The component of cell `i` of the strip (0: dry).
  uint32_t At(size_t i) const { return labels_[i]; }
  // Component k (1..Count()) holds a wet channel cell; touches the strip's
  // first or last row.
  bool Channel(uint32_t k) const { return channel_[k] != 0; }
  bool Edge(uint32_t k) const { return edge_[k] != 0; }

 private:
  std::vector<uint32_t> labels_;
  std::vector<uint32_t> provisional_;  // union-find of provisional labels
  std::vector<uint32_t> compact_;      // provisional root -> component
  std::vector<uint8_t> channel_, edge_;
  int components_ = 0;
};

// What the first pass needs of a strip, from its StripLabels: the components
// of its first and last rows, and per component whether it reaches the
// channel and touches an edge row.
struct StripEdges {
  int rows = 0;
  std::vector<uint32_t> first_row, last_row;
  std::vector<uint8_t> channel, edge;  // per component, 0 unused
  uint64_t channel_cells = 0;          // wet cells under the channel

  // Takes them from `labels` of `cells` (`rows` rows of `width`).
  void Take(const StripLabels& labels, std::span<const uint8_t> cells, int rows, int width);
};

class WetConnectivity {
 public:
  static constexpr uint8_t kWet = 1;
  static constexpr uint8_t kChannel = 2;

  explicit WetConnectivity(int width);

  // First pass: the edges of the next strip, top to bottom.
  void Join(const StripEdges& edges);
  // Second pass, after the first, the strips in any order, from any thread:
  // strip `strip` (0 the first joined) with the same wet and channel cells;
  // clears kWet of every wet cell that does not reach the channel.
  // `labels` is the calling thread's. REQUIRES: Finish() was called.
  void Keep(size_t strip, std::span<uint8_t> cells, int rows, StripLabels& labels) const;
  // Ends the first pass.
  void Finish();

  // Both passes strip by strip in order, on one thread: Scan is the first
  // pass's next strip; Keep the second's (Finish is called before the first).
  void Scan(std::span<const uint8_t> cells, int rows);
  void Keep(std::span<uint8_t> cells, int rows);

  // Wet cells seen in the first pass that lie under the channel.
  uint64_t ChannelCells() const { return channel_cells_; }

 private:
  uint32_t Root(uint32_t node);

  int width_;
  std::vector<uint32_t> parent_;          // union-find of edge components (nodes)
  std::vector<uint8_t> reaches_;          // per node root: reaches the channel
  std::vector<uint8_t> node_reaches_;     // after Finish: per node
  std::vector<uint32_t> strip_nodes_;     // per strip, its edge components' nodes in order
  std::vector<size_t> strip_first_node_;  // per strip, where its nodes start in strip_nodes_
  std::vector<uint32_t> last_row_;        // node of each cell of the last row seen (0: none)
  std::vector<uint32_t> node_of_;         // of the strip being joined: component -> node
  uint64_t channel_cells_ = 0;
  bool finished_ = false;
  // For Scan and the one-thread Keep.
  StripLabels labels_;
  StripEdges edges_;
  size_t keep_strip_ = 0;
};
