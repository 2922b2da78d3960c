#include "mapping/flood/WetConnectivity.h"

#include <algorithm>

namespace {

uint32_t FindRoot(std::vector<uint32_t>& parent, uint32_t node) {
  uint32_t root = node;
  while (parent[root] != root) root = parent[root];
  while (parent[node] != root) {  // path compression
    uint32_t next = parent[node];
    parent[node] = root;
    node = next;
  }
  return root;
}

}  // namespace

WetConnectivity::WetConnectivity(int width) : width_(width), last_row_(width, 0) {
  parent_.push_back(0);  // node 0: none
  reaches_.push_back(0);
}

uint32_t WetConnectivity::Root(uint32_t node) { return FindRoot(parent_, node); }

int WetConnectivity::LabelStrip(std::span<const uint8_t> cells, int rows) {
  const size_t width = static_cast<size_t>(width_);
  labels_.assign(cells.size(), 0);
  provisional_.assign(1, 0);
  for (int r = 0; r < rows; ++r) {
    const size_t row = static_cast<size_t>(r) * width;
    for (size_t c = 0; c < width; ++c) {
      if (!(cells[row + c] & kWet)) continue;
      // The neighbours labelled already: west, and the three above.
      uint32_t found[4];
      int count = 0;
      if (c > 0 && labels_[row + c - 1]) found[count++] = labels_[row + c - 1];
      if (r > 0) {
        const size_t above = row - width;
        if (c > 0 && labels_[above + c - 1]) found[count++] = labels_[above + c - 1];
        if (labels_[above + c]) found[count++] = labels_[above + c];
        if (c + 1 < width && labels_[above + c + 1]) found[count++] = labels_[above + c + 1];
      }
      if (count == 0) {
        const uint32_t label = static_cast<uint32_t>(provisional_.size());
        provisional_.push_back(label);
        labels_[row + c] = label;
        continue;
      }
      uint32_t root = FindRoot(provisional_, found[0]);
      for (int i = 1; i < count; ++i) {
        const uint32_t other = FindRoot(provisional_, found[i]);
        if (other < root) {
          provisional_[root] = other;
          root = other;
        } else if (other != root) {
          provisional_[other] = root;
        }
      }
      labels_[row + c] = root;
    }
  }
  // Components numbered 1.. in the order their first cell comes in the scan.
  compact_.assign(provisional_.size(), 0);
  uint32_t components = 0;
  channel_.assign(1, 0);
  edge_.assign(1, 0);
  const size_t last_row_start = static_cast<size_t>(rows - 1) * width;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!labels_[i]) continue;
    const uint32_t root = FindRoot(provisional_, labels_[i]);
    if (!compact_[root]) {
      compact_[root] = ++components;
      channel_.push_back(0);
      edge_.push_back(0);
    }
    const uint32_t component = compact_[root];
    labels_[i] = component;
    if (cells[i] & kChannel) channel_[component] = 1;
    if (i < width || i >= last_row_start) edge_[component] = 1;
  }
  return static_cast<int>(components);
}

void WetConnectivity::Scan(std::span<const uint8_t> cells, int rows) {
  const int components = LabelStrip(cells, rows);
  strip_first_node_.push_back(strip_nodes_.size());
  // A node per component that touches an edge row, in component order.
  std::vector<uint32_t>& node_of = compact_;  // reused: component -> node
  node_of.assign(components + 1, 0);
  for (int k = 1; k <= components; ++k) {
    if (!edge_[k]) continue;
    const uint32_t node = static_cast<uint32_t>(parent_.size());
    parent_.push_back(node);
    reaches_.push_back(channel_[k]);
    node_of[k] = node;
    strip_nodes_.push_back(node);
  }
  // Join with the components of the last row of the strip above.
  const size_t width = static_cast<size_t>(width_);
  for (size_t c = 0; c < width; ++c) {
    const uint32_t component = labels_[c];
    if (!component) continue;
    const size_t from = c > 0 ? c - 1 : 0, to = std::min(c + 1, width - 1);
    for (size_t n = from; n <= to; ++n) {
      if (!last_row_[n]) continue;
      uint32_t a = Root(node_of[component]), b = Root(last_row_[n]);
      if (a == b) continue;
      if (b < a) std::swap(a, b);
      parent_[b] = a;
      reaches_[a] = reaches_[a] | reaches_[b];
    }
  }
  const size_t last = static_cast<size_t>(rows - 1) * width;
  for (size_t c = 0; c < width; ++c) last_row_[c] = node_of[labels_[last + c]];
  for (size_t i = 0; i < cells.size(); ++i) {
    if ((cells[i] & (kWet | kChannel)) == (kWet | kChannel)) ++channel_cells_;
  }
}

void WetConnectivity::Keep(std::span<uint8_t> cells, int rows) {
  const int components = LabelStrip(cells, rows);
  // Whether each component stays: through its node when it has one.
  std::vector<uint8_t>& stays = channel_;
  size_t next_node = keep_strip_ < strip_first_node_.size() ? strip_first_node_[keep_strip_] : 0;
  for (int k = 1; k <= components; ++k) {
    if (edge_[k] && next_node < strip_nodes_.size()) {
      stays[k] = reaches_[Root(strip_nodes_[next_node++])];
    }
  }
  ++keep_strip_;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (labels_[i] && !stays[labels_[i]]) cells[i] &= static_cast<uint8_t>(~kWet);
  }
}
