#include "mapping/flood/WetConnectivity.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr uint8_t kWet = WetConnectivity::kWet;
constexpr uint8_t kChannel = WetConnectivity::kChannel;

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

void StripLabels::Label(std::span<const uint8_t> cells, int rows, int width_cells) {
  const size_t width = static_cast<size_t>(width_cells);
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
  components_ = static_cast<int>(components);
}

void StripEdges::Take(const StripLabels& labels, std::span<const uint8_t> cells, int strip_rows,
                      int width) {
  rows = strip_rows;
  const size_t w = static_cast<size_t>(width);
  const size_t last = static_cast<size_t>(strip_rows - 1) * w;
  first_row.resize(w);
  last_row.resize(w);
  for (size_t c = 0; c < w; ++c) {
    first_row[c] = labels.At(c);
    last_row[c] = labels.At(last + c);
  }
  const uint32_t count = static_cast<uint32_t>(labels.Count());
  channel.assign(count + 1, 0);
  edge.assign(count + 1, 0);
  for (uint32_t k = 1; k <= count; ++k) {
    channel[k] = labels.Channel(k);
    edge[k] = labels.Edge(k);
  }
  channel_cells = 0;
  for (uint8_t cell : cells) channel_cells += (cell & (kWet | kChannel)) == (kWet | kChannel);
}

WetConnectivity::WetConnectivity(int width) : width_(width), last_row_(width, 0) {
  parent_.push_back(0);  // node 0: none
  reaches_.push_back(0);
}

uint32_t WetConnectivity::Root(uint32_t node) { return FindRoot(parent_, node); }

void WetConnectivity::Join(const StripEdges& edges) {
  strip_first_node_.push_back(strip_nodes_.size());
  // A node per component that touches an edge row, in component order.
  const size_t components = edges.edge.empty() ? 0 : edges.edge.size() - 1;
  node_of_.assign(components + 1, 0);
  for (size_t k = 1; k <= components; ++k) {
    if (!edges.edge[k]) continue;
    const uint32_t node = static_cast<uint32_t>(parent_.size());
    parent_.push_back(node);
    reaches_.push_back(edges.channel[k]);
    node_of_[k] = node;
    strip_nodes_.push_back(node);
  }
  // Join with the components of the last row of the strip above.
  const size_t width = static_cast<size_t>(width_);
  for (size_t c = 0; c < width; ++c) {
    const uint32_t component = edges.first_row[c];
    if (!component) continue;
    const size_t from = c > 0 ? c - 1 : 0, to = std::min(c + 1, width - 1);
    for (size_t n = from; n <= to; ++n) {
      if (!last_row_[n]) continue;
      uint32_t a = Root(node_of_[component]), b = Root(last_row_[n]);
      if (a == b) continue;
      if (b < a) std::swap(a, b);
      parent_[b] = a;
      reaches_[a] = reaches_[a] | reaches_[b];
    }
  }
  for (size_t c = 0; c < width; ++c) last_row_[c] = node_of_[edges.last_row[c]];
  channel_cells_ += edges.channel_cells;
}

void WetConnectivity::Finish() {
  node_reaches_.resize(parent_.size());
  for (uint32_t node = 0; node < parent_.size(); ++node) node_reaches_[node] = reaches_[Root(node)];
  finished_ = true;
}

void WetConnectivity::Keep(size_t strip, std::span<uint8_t> cells, int rows,
                           StripLabels& labels) const {
  if (!finished_) throw std::logic_error("WetConnectivity::Keep before Finish");
  labels.Label(cells, rows, width_);
  // Whether each component stays: through its node when it has one. The
  // components are those of the first pass, so its edge components come
  // in the same order as their nodes.
  size_t next = strip < strip_first_node_.size() ? strip_first_node_[strip] : strip_nodes_.size();
  const size_t end =
      strip + 1 < strip_first_node_.size() ? strip_first_node_[strip + 1] : strip_nodes_.size();
  std::vector<uint8_t> stays(static_cast<size_t>(labels.Count()) + 1, 0);
  for (uint32_t k = 1; k <= static_cast<uint32_t>(labels.Count()); ++k) {
    stays[k] = labels.Channel(k);
    if (labels.Edge(k) && next < end) stays[k] = node_reaches_[strip_nodes_[next++]];
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    const uint32_t label = labels.At(i);
    if (label && !stays[label]) cells[i] &= static_cast<uint8_t>(~kWet);
  }
}

void WetConnectivity::Scan(std::span<const uint8_t> cells, int rows) {
  labels_.Label(cells, rows, width_);
  edges_.Take(labels_, cells, rows, width_);
  Join(edges_);
}

void WetConnectivity::Keep(std::span<uint8_t> cells, int rows) {
  if (!finished_) Finish();
  Keep(keep_strip_++, cells, rows, labels_);
}
