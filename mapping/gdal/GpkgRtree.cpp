#include "mapping/gdal/GpkgRtree.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "mapping/core/MapError.h"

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

void PutCell(unsigned char* cell, int64_t id, const RtreeBox& box) {
  PutBigEndian(cell, static_cast<uint64_t>(id), 8);
  PutFloat(cell + 8, box.min_x);
  PutFloat(cell + 12, box.max_x);
  PutFloat(cell + 16, box.min_y);
  PutFloat(cell + 20, box.max_y);
}

RtreeBox CellBox(const unsigned char* cell) {
  return {GetFloat(cell + 8), GetFloat(cell + 12), GetFloat(cell + 16), GetFloat(cell + 20)};
}

void Extend(RtreeBox& box, const RtreeBox& other) {
  box.min_x = std::min(box.min_x, other.min_x);
  box.max_x = std::max(box.max_x, other.max_x);
  box.min_y = std::min(box.min_y, other.min_y);
  box.max_y = std::max(box.max_y, other.max_y);
}

[[noreturn]] void Fail(sqlite3* db, const std::string& rtree, const std::string& what) {
  throw MapError("the spatial index " + rtree + ": " + what + ": " + sqlite3_errmsg(db));
}

class Statement {
 public:
  Statement(sqlite3* db, const std::string& rtree, const std::string& sql) : db_(db), rtree_(rtree) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      Fail(db, rtree, "cannot read or write it");
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Runs the statement with two integers, or an integer and a blob.
  void Run(int64_t first, int64_t second) {
    sqlite3_bind_int64(statement_, 1, first);
    sqlite3_bind_int64(statement_, 2, second);
    Step();
  }
  void Run(int64_t first, const std::vector<unsigned char>& blob) {
    sqlite3_bind_int64(statement_, 1, first);
    sqlite3_bind_blob(statement_, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    Step();
  }
  // The first column of the single row of a query; -1 without a row.
  int64_t Single() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_DONE) return -1;
    if (result != SQLITE_ROW) Fail(db_, rtree_, "cannot read it");
    return sqlite3_column_int64(statement_, 0);
  }

 private:
  void Step() {
    if (sqlite3_step(statement_) != SQLITE_DONE) Fail(db_, rtree_, "cannot write it");
    sqlite3_reset(statement_);
  }

  sqlite3* db_;
  const std::string& rtree_;
  sqlite3_stmt* statement_ = nullptr;
};

// The position of the point (x, y), each 0 to 65535, along a Hilbert curve
// that fills the square: points close on the curve are close in the square.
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

// The entries in runs of kSortRun, each run in the order of the Hilbert curve
// of the centres of their boxes over `bounds`.
class HilbertRuns {
 public:
  static constexpr size_t kSortRun = 65536;

  HilbertRuns(RtreeEntries& entries, const RtreeBox& bounds)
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
    run_.resize(kSortRun * kRtreeCellBytes);
    const size_t cells = entries_.Next(run_.data(), kSortRun);
    if (cells == 0) return false;
    order_.resize(cells);
    for (size_t i = 0; i < cells; ++i) {
      const RtreeBox box = CellBox(run_.data() + i * kRtreeCellBytes);
      const uint32_t x = Grid(box.min_x / 2 + box.max_x / 2, min_x_, scale_x_);
      const uint32_t y = Grid(box.min_y / 2 + box.max_y / 2, min_y_, scale_y_);
      order_[i] = {HilbertIndex(x, y), static_cast<uint32_t>(i)};
    }
    // Entries at one spot keep the order they were written in.
    std::sort(order_.begin(), order_.end());
    taken_ = 0;
    return true;
  }

  RtreeEntries& entries_;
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

// `text` between two `quote`s, each `quote` within it doubled: SQL's rule
// for identifiers and string literals alike.
std::string Quoted(const std::string& text, char quote) {
  std::string quoted(1, quote);
  for (char c : text) {
    quoted += c;
    if (c == quote) quoted += quote;
  }
  quoted += quote;
  return quoted;
}

}  // namespace

std::string SqlName(const std::string& name) { return Quoted(name, '"'); }

std::string SqlText(const std::string& text) { return Quoted(text, '\''); }

RtreeBox RtreeBoxAround(double min_x, double max_x, double min_y, double max_y) {
  return {RoundDown(min_x), RoundUp(max_x), RoundDown(min_y), RoundUp(max_y)};
}

RtreeEntries::RtreeEntries(std::string scratch_folder, size_t buffer_entries)
    : scratch_folder_(std::move(scratch_folder)), buffer_entries_(std::max<size_t>(buffer_entries, 1)) {
  buffer_.reserve(buffer_entries_ * kRtreeCellBytes);
}

RtreeEntries::~RtreeEntries() {
  if (fd_ >= 0) ::close(fd_);
}

void RtreeEntries::Add(int64_t id, const RtreeBox& box) {
  if (buffer_.size() >= buffer_entries_ * kRtreeCellBytes) Spill();
  const size_t at = buffer_.size();
  buffer_.resize(at + kRtreeCellBytes);
  PutCell(buffer_.data() + at, id, box);
  if (count_++ == 0) {
    bounds_ = box;
  } else {
    Extend(bounds_, box);
  }
}

void RtreeEntries::Spill() {
  if (fd_ < 0) {
    // An unnamed file where the system has them, else a named one removed
    // at once: either way it is gone when the descriptor is closed.
    fd_ = ::open(scratch_folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      std::string name = scratch_folder_ + "/.vadrel-map-index-XXXXXX";
      fd_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) {
      throw MapError(scratch_folder_, 0,
                     std::string("cannot create a scratch file for the spatial index: ") +
                         std::strerror(errno));
    }
  }
  const unsigned char* data = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_, data, left, static_cast<off_t>(file_bytes_));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      throw MapError(scratch_folder_, 0,
                     std::string("cannot write the scratch file of the spatial index: ") +
                         std::strerror(written < 0 ? errno : ENOSPC));
    }
    data += written;
    left -= static_cast<size_t>(written);
    file_bytes_ += static_cast<uint64_t>(written);
  }
  buffer_.clear();
}

void RtreeEntries::Rewind() {
  read_offset_ = 0;
  read_buffer_ = 0;
}

size_t RtreeEntries::Next(unsigned char* cells, size_t max_cells) {
  if (read_offset_ < file_bytes_) {
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>(max_cells * kRtreeCellBytes, file_bytes_ - read_offset_));
    size_t got = 0;
    while (got < want) {
      const ssize_t read = ::pread(fd_, cells + got, want - got,
                                   static_cast<off_t>(read_offset_ + got));
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) {
        throw MapError(scratch_folder_, 0,
                       std::string("cannot read the scratch file of the spatial index: ") +
                           (read < 0 ? std::strerror(errno) : "it is shorter than written"));
      }
      got += static_cast<size_t>(read);
    }
    read_offset_ += want;
    return want / kRtreeCellBytes;
  }
  const size_t cells_left = (buffer_.size() - read_buffer_) / kRtreeCellBytes;
  const size_t take = std::min(cells_left, max_cells);
  std::memcpy(cells, buffer_.data() + read_buffer_, take * kRtreeCellBytes);
  read_buffer_ += take * kRtreeCellBytes;
  return take;
}

void WritePackedRtree(sqlite3* db, const std::string& rtree, RtreeEntries& entries) {
  // The tree as created: one empty root node, whose size is every node's.
  const int64_t node_bytes =
      Statement(db, rtree, "SELECT length(data) FROM " + SqlName(rtree + "_node") +
                               " WHERE nodeno = 1")
          .Single();
  const int64_t rows =
      Statement(db, rtree, "SELECT count(*) FROM " + SqlName(rtree + "_rowid")).Single();
  const int64_t nodes =
      Statement(db, rtree, "SELECT count(*) FROM " + SqlName(rtree + "_node")).Single();
  if (node_bytes < static_cast<int64_t>(4 + 2 * kRtreeCellBytes) || rows != 0 || nodes != 1) {
    throw MapError("the spatial index " + rtree +
                   " is not the empty two-dimensional R-tree it was created as");
  }
  const size_t fanout = (static_cast<size_t>(node_bytes) - 4) / kRtreeCellBytes;
  const size_t count = entries.size();
  if (count == 0) return;

  Statement write_node(db, rtree,
                       "INSERT OR REPLACE INTO " + SqlName(rtree + "_node") +
                           "(nodeno, data) VALUES (?1, ?2)");
  Statement write_row(db, rtree,
                      "INSERT INTO " + SqlName(rtree + "_rowid") + "(rowid, nodeno) VALUES (?1, ?2)");
  Statement write_parent(db, rtree,
                         "INSERT INTO " + SqlName(rtree + "_parent") +
                             "(nodeno, parentnode) VALUES (?1, ?2)");

  // How many nodes each level has, the leaves first: as evenly filled as
  // they can be, up to the root's children, which fit in one node.
  std::vector<size_t> level_nodes{(count + fanout - 1) / fanout};
  while (level_nodes.back() > fanout) {
    level_nodes.push_back((level_nodes.back() + fanout - 1) / fanout);
  }
  const size_t depth = level_nodes.back() == 1 ? 0 : level_nodes.size();  // the root's

  // The nodes above the leaves are filled as their children are finished,
  // each level's open node kept until it is full, so that memory does not
  // grow with the layer. Level `depth` is the root, node 1.
  struct OpenNode {
    std::vector<unsigned char> data;
    int64_t number = 0;
    size_t index = 0, cells = 0, wanted = 0;  // the node's place in its level; its cells
    RtreeBox box;
  };
  std::vector<OpenNode> open(depth + 1);
  int64_t next_node = 2;
  std::function<void(size_t, int64_t, const RtreeBox&)> add_child = [&](size_t level,
                                                                        int64_t child,
                                                                        const RtreeBox& box) {
    OpenNode& parent = open[level];
    if (parent.cells == 0) {
      parent.number = level == depth ? 1 : next_node++;
      parent.wanted = level == depth ? level_nodes[level - 1]
                                     : PartSize(level_nodes[level - 1], level_nodes[level],
                                                parent.index);
      parent.data.assign(static_cast<size_t>(node_bytes), 0);
      PutBigEndian(parent.data.data(), level == depth ? depth : 0, 2);  // read in the root only
      PutBigEndian(parent.data.data() + 2, parent.wanted, 2);
      parent.box = box;
    }
    PutCell(parent.data.data() + 4 + parent.cells * kRtreeCellBytes, child, box);
    Extend(parent.box, box);
    write_parent.Run(child, parent.number);
    if (++parent.cells < parent.wanted) return;
    write_node.Run(parent.number, parent.data);
    parent.cells = 0;
    ++parent.index;
    if (level < depth) add_child(level + 1, parent.number, parent.box);
  };

  // The leaves, in the order of the entries; the root itself when they fit
  // in one node.
  std::vector<unsigned char> leaf(static_cast<size_t>(node_bytes));
  // The leaf of each row, written in the order of the rows, a run at a time:
  // SQLite appends rows in order without looking for their place.
  std::vector<std::pair<int64_t, int64_t>> rows_of_leaves;
  auto write_rows = [&] {
    std::sort(rows_of_leaves.begin(), rows_of_leaves.end());
    for (const auto& [row, leaf_node] : rows_of_leaves) write_row.Run(row, leaf_node);
    rows_of_leaves.clear();
  };
  HilbertRuns cells_in_order(entries, entries.bounds());
  for (size_t index = 0; index < level_nodes[0]; ++index) {
    const size_t cells = PartSize(count, level_nodes[0], index);
    std::fill(leaf.begin(), leaf.end(), 0);
    PutBigEndian(leaf.data() + 2, cells, 2);
    unsigned char* cell = leaf.data() + 4;
    for (size_t got = 0; got < cells;) {
      const size_t read = cells_in_order.Next(cell + got * kRtreeCellBytes, cells - got);
      if (read == 0) throw MapError("the spatial index " + rtree + ": fewer entries than counted");
      got += read;
    }
    const int64_t number = depth == 0 ? 1 : next_node++;
    RtreeBox box = CellBox(cell);
    for (size_t i = 0; i < cells; ++i, cell += kRtreeCellBytes) {
      Extend(box, CellBox(cell));
      rows_of_leaves.emplace_back(static_cast<int64_t>(GetBigEndian(cell, 8)), number);
    }
    write_node.Run(number, leaf);
    if (depth > 0) add_child(1, number, box);
    if (rows_of_leaves.size() >= HilbertRuns::kSortRun) write_rows();
  }
  write_rows();
}
