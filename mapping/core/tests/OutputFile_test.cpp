/*
 * Checks that an output stream reproduces the pieces written to it, holds no descriptor between
 * writes, and reports failures under the name given for display instead of the real path. The
 * full-disk case needs a mounted small disk and is skipped where that fails.
 */
#include "mapping/core/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mapping/core/MapError.h"
#include "mapping/tests/SmallDisk.h"
#include "mapping/tests/TestFolder.h"

namespace {

// The iterator's own descriptor is counted too, but equally in each call, so comparisons hold.
size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST(OutputStream, PiecesBecomeTheFileWithNoDescriptorHeldBetween) {
  const std::string path = MakeTestFolder("output-stream") + "/doc.pdf";
  const size_t open = OpenDescriptors();
  OutputStream stream(path, "out/doc.pdf");
  std::string whole;
  // The first two pieces fill one buffer exactly, the fourth spans more than two, and one is
  // empty. Each has its own letter, so a lost or swapped piece shows.
  const size_t sizes[] = {
      1, OutputStream::kBufferBytes - 1, 3, 2 * OutputStream::kBufferBytes + 5, 0, 7};
  char next = 'a';
  for (size_t size : sizes) {
    const std::string piece(size, next++);
    stream.Write(piece);
    whole += piece;
    EXPECT_EQ(OpenDescriptors(), open) << "after " << size << " bytes";
  }
  EXPECT_LT(std::filesystem::file_size(path), whole.size()) << "the last bytes wait for Close";
  stream.Close();
  EXPECT_TRUE(ReadFile(path) == whole);
  // A new stream empties what was there.
  OutputStream again(path, "out/doc.pdf");
  again.Close();
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(OutputStream, AFullDiskNamesTheOutput) {
  const std::string dir = MakeTestFolder("output-stream-full");
  SmallDisk disk(dir + "/disk", 512);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "a small disk cannot be mounted here (" << disk.Failure()
                 << "): the test mounts a tmpfs, as root";
  }
  disk.Fill("filler", 2);
  OutputStream stream(dir + "/disk/doc.pdf", "out/doc.pdf");
  try {
    // The error may surface in a write or only at Close, so both stand inside the try.
    for (int i = 0; i < 64; ++i) stream.Write(std::string(OutputStream::kBufferBytes, 'x'));
    stream.Close();
    ADD_FAILURE() << "the disk took it all";
  } catch (const MapError& error) {
    EXPECT_STREQ(error.what(), "out/doc.pdf: cannot write it: Disk full");
  }
  const std::string missing = dir + "/no/such/folder/doc.pdf";
  EXPECT_THROW(OutputStream(missing, "out/doc.pdf"), MapError);
}

}  // namespace
