// A small disk for tests of what a full one does: a tmpfs mounted while the
// object lives (root only; Mounted() says whether it could be), and a filler
// file that leaves a given number of free blocks.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

class SmallDisk {
 public:
  SmallDisk(const std::string& folder, int kib) : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string size = "size=" + std::to_string(kib) + "k";
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
    error_ = errno;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // Why it could not be mounted.
  std::string Failure() const { return std::strerror(error_); }

  // The disk's block size, and its free blocks.
  static unsigned long BlockSize(const std::string& folder) {
    struct statvfs info {};
    ::statvfs(folder.c_str(), &info);
    return info.f_bsize;
  }
  unsigned long FreeBlocks() const {
    struct statvfs info {};
    ::statvfs(folder_.c_str(), &info);
    return info.f_bavail;
  }
  // Fills the disk up to `free` blocks with the file `name`.
  void Fill(const std::string& name, unsigned long free) {
    const unsigned long blocks = FreeBlocks() > free ? FreeBlocks() - free : 0;
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        << std::string(blocks * BlockSize(folder_), 'x');
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};
