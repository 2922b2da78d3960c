#include "mapping/flood/GroundOverview.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest factor that keeps `window` within `max_cells` cells.
int FactorOf(const GridWindow& window, uint64_t max_cells) {
  const double cells = static_cast<double>(window.cols) * static_cast<double>(window.rows);
  int factor = std::max(1, static_cast<int>(std::ceil(std::sqrt(cells / max_cells))));
  auto size = [&window](int f) {
    return static_cast<uint64_t>((window.cols + f - 1) / f) *
           static_cast<uint64_t>((window.rows + f - 1) / f);
  };
  while (size(factor) > max_cells) ++factor;
  while (factor > 1 && size(factor - 1) <= max_cells) --factor;
  return factor;
}

}  // namespace

GroundOverview::GroundOverview(TerrainSource& terrain, GridStore& grids, const GridWindow& window,
                               const std::string& path, const std::string& name)
    : terrain_(terrain), window_(window), path_(path) {
  window_.cols = std::max(window_.cols, 1);
  window_.rows = std::max(window_.rows, 1);
  factor_ = FactorOf(window_, kMaxCells);
  const auto& t = terrain.Grid().transform;
  const double f = factor_;
  overview_.transform = {t[0] + window_.col0 * t[1] + window_.row0 * t[2], t[1] * f, t[2] * f,
                         t[3] + window_.col0 * t[4] + window_.row0 * t[5], t[4] * f, t[5] * f};
  overview_.width = (window_.cols + factor_ - 1) / factor_;
  overview_.height = (window_.rows + factor_ - 1) / factor_;
  file_ = grids.Create(path, name, overview_, 1, {});
  seen_.assign(window_.rows, false);
  row_.resize(overview_.width);
}

GroundOverview::~GroundOverview() = default;

void GroundOverview::ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                              uint8_t* valid) {
  terrain_.ReadRows(row0, rows, col0, cols, width, values, valid);
  const int c0 = std::max(col0, window_.col0);
  const int c1 = std::min(col0 + cols, window_.col0 + window_.cols);
  std::lock_guard<std::mutex> lock(mutex_);
  for (int r = std::max(row0, window_.row0); r < std::min(row0 + rows, window_.row0 + window_.rows);
       ++r) {
    const int at = r - window_.row0;
    if (seen_[at]) continue;
    seen_[at] = true;
    const int out = at / factor_;
    Pending& pending = pending_[out];
    if (pending.sum.empty()) {
      pending.sum.assign(overview_.width, 0);
      pending.count.assign(overview_.width, 0);
    }
    const size_t start = static_cast<size_t>(r - row0) * width;
    // The cell of each column counted along, not divided out: this runs in
    // the flood pass's ordered reading of the terrain.
    int cell = (c0 - window_.col0) / factor_;
    int left = factor_ - (c0 - window_.col0) % factor_;
    for (int c = c0; c < c1; ++c) {
      if (valid[start + c]) {
        pending.sum[cell] += values[start + c];
        ++pending.count[cell];
      }
      if (--left == 0) {
        ++cell;
        left = factor_;
      }
    }
    const int covered = std::min(factor_, window_.rows - out * factor_);
    if (++pending.rows == covered) {
      WriteRow(out, pending);
      pending_.erase(out);
    }
  }
}

void GroundOverview::WriteRow(int row, const Pending& pending) {
  for (int c = 0; c < overview_.width; ++c) {
    const float mean =
        pending.count[c] ? static_cast<float>(pending.sum[c] / pending.count[c]) : kGridNoData;
    // Ground that happens to lie at the no-data value stays ground.
    row_[c] = pending.count[c] && mean == kGridNoData ? std::nextafter(mean, 0.0f) : mean;
  }
  file_->WriteRows(row, 1, row_.data());
}

void GroundOverview::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [row, pending] : pending_) WriteRow(row, pending);
  pending_.clear();
  file_->Close();
}
