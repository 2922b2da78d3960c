#include "mapping/flood/GridOverviews.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

std::vector<int> GridOverviews::Factors(int width, int height, int block) {
  std::vector<int> factors;
  const int longer = std::max(width, height);
  for (int factor = 1; (longer + factor - 1) / factor > block;) {
    factor *= 2;
    factors.push_back(factor);
  }
  return factors;
}

GridOverviews::GridOverviews(int width, std::vector<Level> levels, float nodata, RowSink sink,
                             int classes)
    : width_(width),
      levels_(std::move(levels)),
      nodata_(nodata),
      sink_(std::move(sink)),
      classes_(classes) {
  open_.resize(levels_.size());
  for (size_t l = 0; l < levels_.size(); ++l) {
    open_[l].sums.assign(levels_[l].width, 0);
    open_[l].counts.assign(levels_[l].width, 0);
    if (classes_ > 0) open_[l].votes.assign(static_cast<size_t>(levels_[l].width) * classes_, 0);
    open_[l].out.resize(levels_[l].width);
  }
}

void GridOverviews::Flush(size_t level) {
  Open& open = open_[level];
  if (open.row < 0 || open.row >= levels_[level].height) return;
  for (size_t c = 0; c < open.out.size(); ++c) {
    if (classes_ > 0) {
      const unsigned* votes = open.votes.data() + c * classes_;
      int best = -1;
      for (int k = 0; k < classes_; ++k) {
        if (votes[k] > 0 && (best < 0 || votes[k] >= votes[best])) best = k;
      }
      open.out[c] = best >= 0 ? static_cast<float>(best) : nodata_;
    } else {
      open.out[c] = open.counts[c] ? static_cast<float>(open.sums[c] / open.counts[c]) : nodata_;
    }
  }
  sink_(level, open.row, open.out.data());
  std::fill(open.sums.begin(), open.sums.end(), 0.0);
  std::fill(open.counts.begin(), open.counts.end(), 0u);
  std::fill(open.votes.begin(), open.votes.end(), 0u);
}

void GridOverviews::AddRows(int row0, int rows, const float* values) {
  // The levels' factors as shifts when all are powers of two (as Factors
  // makes them): then a cell's column at each level costs a shift.
  bool shifts = levels_.size() <= 32;
  for (const Level& level : levels_) shifts = shifts && std::has_single_bit(unsigned(level.factor));
  for (int r = 0; r < rows; ++r) {
    const int row = row0 + r;
    for (size_t l = 0; l < levels_.size(); ++l) {
      const int level_row = row / levels_[l].factor;
      if (level_row != open_[l].row) {
        Flush(l);
        open_[l].row = level_row;
      }
    }
    const float* in = values + static_cast<size_t>(r) * width_;
    if (classes_ == 0 && shifts) {
      AddValues(in);
      continue;
    }
    for (int c = 0; c < width_; ++c) {
      if (in[c] == nodata_) continue;
      int klass = 0;
      if (classes_ > 0) {
        if (!(in[c] >= 0 && in[c] < static_cast<float>(classes_))) continue;
        klass = static_cast<int>(in[c]);
      }
      for (size_t l = 0; l < levels_.size(); ++l) {
        const int column = c / levels_[l].factor;
        if (column >= levels_[l].width) continue;
        if (classes_ > 0) {
          ++open_[l].votes[static_cast<size_t>(column) * classes_ + klass];
          continue;
        }
        open_[l].sums[column] += in[c];
        ++open_[l].counts[column];
      }
    }
  }
}

void GridOverviews::AddValues(const float* in) {
  // Each cell goes to every level in turn, as the general loop does, so
  // each overview cell sums its cells in the grid's order (the same
  // rounding); the levels' sums are independent chains the processor
  // overlaps.
  struct Target {
    double* sums;
    unsigned* counts;
    int shift, end;  // cells from `end` on lie beyond the level's last column
  };
  std::array<Target, 32> targets;
  const size_t levels = levels_.size();
  for (size_t l = 0; l < levels; ++l) {
    const int shift = std::countr_zero(unsigned(levels_[l].factor));
    targets[l] = {open_[l].sums.data(), open_[l].counts.data(), shift,
                  static_cast<int>(std::min<int64_t>(width_, int64_t{levels_[l].width} << shift))};
  }
  for (int c = 0; c < width_; ++c) {
    const float value = in[c];
    if (value == nodata_) continue;
    for (size_t l = 0; l < levels; ++l) {
      const Target& t = targets[l];
      if (c >= t.end) continue;
      t.sums[c >> t.shift] += value;
      ++t.counts[c >> t.shift];
    }
  }
}

void GridOverviews::Finish() {
  for (size_t l = 0; l < levels_.size(); ++l) {
    Flush(l);
    open_[l].row = -1;
  }
}
