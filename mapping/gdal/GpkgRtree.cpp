/*
 * Collects feature boxes as finished R-tree cells and later stores the packed tree through
 * prepared SQL inserts. Cells gather in a memory buffer that moves to a scratch file each time it
 * is full; reading gives the file's cells first and the buffer's after them, which is the order
 * they were added. Once the target tables are found to be as created, the packer draws on those
 * cells and hands each finished row to a sink that inserts it. Failures of SQLite and of the
 * scratch file leave as MapError.
 */
#include "mapping/gdal/GpkgRtree.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"

namespace {

// sqlite3_errmsg describes the connection's latest call, so this must run before anything else
// uses `db`.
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
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so `blob` must stay unchanged
    // until the step is done; Step() finishes before this returns.
    sqlite3_bind_blob(statement_, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    Step();
  }
  // The first column of the single row of a query; -1 without a row.
  int64_t Single() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_DONE) return -1;
    if (result != SQLITE_ROW) Fail(db_, rtree_, "cannot read it");
    // A NULL column reads as 0. The statement is not reset, so each query object serves one call.
    return sqlite3_column_int64(statement_, 0);
  }

 private:
  void Step() {
    if (sqlite3_step(statement_) != SQLITE_DONE) Fail(db_, rtree_, "cannot write it");
    // Without the reset the next bind would be refused. After a failure it is skipped, as the
    // destructor finalizes the statement.
    sqlite3_reset(statement_);
  }

  sqlite3* db_;
  // Held by reference: the name must outlive the statement.
  const std::string& rtree_;
  sqlite3_stmt* statement_ = nullptr;
};

// The three tables of the R-tree `rtree`, written through prepared inserts.
class SqliteNodes : public RtreeNodeSink {
 public:
  // Node 1 already exists as the empty root, so nodes need OR REPLACE. The other two tables start
  // empty, and a plain INSERT makes a repeated id fail there.
  SqliteNodes(sqlite3* db, const std::string& rtree)
      : node_(db, rtree,
              "INSERT OR REPLACE INTO " + SqlName(rtree + "_node") +
                  "(nodeno, data) VALUES (?1, ?2)"),
        row_(db, rtree,
             "INSERT INTO " + SqlName(rtree + "_rowid") + "(rowid, nodeno) VALUES (?1, ?2)"),
        parent_(
            db, rtree,
            "INSERT INTO " + SqlName(rtree + "_parent") + "(nodeno, parentnode) VALUES (?1, ?2)") {}

  void Node(int64_t number, const std::vector<unsigned char>& data) override {
    node_.Run(number, data);
  }
  void Leaf(int64_t entry, int64_t node) override { row_.Run(entry, node); }
  void Parent(int64_t node, int64_t parent) override { parent_.Run(node, parent); }

 private:
  Statement node_, row_, parent_;
};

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

RtreeEntries::RtreeEntries(std::string scratch_folder, std::string name, size_t buffer_entries)
    : scratch_folder_(std::move(scratch_folder)),
      name_(std::move(name)),
      buffer_entries_(std::max<size_t>(buffer_entries, 1)) {
  buffer_.reserve(buffer_entries_ * kRtreeCellBytes);
}

void RtreeEntries::Add(int64_t id, const RtreeBox& box) {
  // Spilling comes before appending, so the newest cells stay in memory: with room for two, the
  // third Add writes two and keeps one. A layer that fits the buffer never creates a file.
  if (buffer_.size() >= buffer_entries_ * kRtreeCellBytes) Spill();
  const size_t at = buffer_.size();
  buffer_.resize(at + kRtreeCellBytes);
  PutRtreeCell(buffer_.data() + at, id, box);
  // The first box replaces the default bounds, which must not enter the union.
  bounds_ = count_++ == 0 ? box : Union(bounds_, box);
}

void RtreeEntries::Spill() {
  if (!file_.IsOpen()) {
    try {
      file_ = FileDescriptor::OpenTemporaryIn(scratch_folder_);
    } catch (const RunTimeError& error) {
      throw MapError(name_, 0,
                     "cannot create a scratch file for its spatial index: " + WriteFailure(error));
    }
  }
  const unsigned char* data = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    // A write may be short; file_bytes_ advances with each piece and is both the next offset and
    // the file's size.
    const ssize_t written = ::pwrite(file_.get(), data, left, static_cast<off_t>(file_bytes_));
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as a full disk.
    if (written <= 0) {
      throw MapError(name_, 0,
                     "cannot write the scratch file of its spatial index: " +
                         WriteFailure(written < 0 ? errno : ENOSPC));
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

// One call never mixes the two sources, so a short count is not the end; zero is. With 5 cells in
// the file, 2 in the buffer and max_cells 4, the calls return 4, 1, 2 and 0.
size_t RtreeEntries::Next(unsigned char* cells, size_t max_cells) {
  if (read_offset_ < file_bytes_) {
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>(max_cells * kRtreeCellBytes, file_bytes_ - read_offset_));
    size_t got = 0;
    while (got < want) {
      const ssize_t read =
          ::pread(file_.get(), cells + got, want - got, static_cast<off_t>(read_offset_ + got));
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) {
        throw MapError(name_, 0,
                       std::string("cannot read the scratch file of its spatial index: ") +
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
  // A missing node 1 gives -1 and a NULL length 0, so both fail the size test as well.
  if (node_bytes < static_cast<int64_t>(4 + 2 * kRtreeCellBytes) || rows != 0 || nodes != 1) {
    throw MapError("the spatial index " + rtree +
                   " is not the empty two-dimensional R-tree it was created as");
  }
  // The empty root already there is the right tree for no entries.
  if (entries.size() == 0) return;
  SqliteNodes tables(db, rtree);
  try {
    // Nothing is undone here when packing throws: rows inserted so far remain in the caller's
    // transaction.
    PackRtree(entries, static_cast<size_t>(node_bytes), tables);
  } catch (const std::length_error& error) {
    throw MapError("the spatial index " + rtree + ": " + error.what());
  }
}
