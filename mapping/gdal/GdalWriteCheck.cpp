/*
 * Lets GDAL write local files through a file system of its own whose handles note failures.
 * WriteCheckedPath() installs CheckedFiles on first use and puts its prefix before the path; when
 * GDAL opens such a name, Open() strips the prefix, opens the local file and wraps it in a
 * CheckedHandle. Failed writes, flushes, truncates and closes go into one process-wide list
 * guarded by a mutex, from which TakeWriteFailure() later takes them. It has to be asked after the
 * files are closed, since closing can be what fails.
 */
#include "mapping/gdal/GdalWriteCheck.h"

#include <cpl_vsi_virtual.h>

#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char kPrefix[] = "/vsivadrelwrites/";

// The first failed write of each file, by its local path.
struct Failures {
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> list;

  // Later failures of the same file are dropped, so the errno kept is that of the cause and not of
  // its consequences.
  void Add(const std::string& path, int err) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [file, ignored] : list) {
      if (file == path) return;
    }
    // TakeWriteFailure() returns 0 for no failure, so a failure without an errno is stored as EIO.
    list.emplace_back(path, err != 0 ? err : EIO);
  }
};

Failures& AllFailures() {
  static Failures failures;
  return failures;
}

// A local file's handle, its failures noted.
class CheckedHandle final : public VSIVirtualHandle {
 public:
  // Takes ownership of `local`, which Close() deletes.
  CheckedHandle(VSIVirtualHandle* local, std::string path)
      : local_(local), path_(std::move(path)) {}
  // After an explicit Close() `local_` is null and nothing is left to do; a handle deleted while
  // open is closed here, its failure noted too.
  ~CheckedHandle() override {
    if (local_ != nullptr) Close();
  }
  CheckedHandle(const CheckedHandle&) = delete;
  CheckedHandle& operator=(const CheckedHandle&) = delete;

  int Seek(vsi_l_offset offset, int whence) override { return local_->Seek(offset, whence); }
  vsi_l_offset Tell() override { return local_->Tell(); }
  size_t Read(void* buffer, size_t size, size_t count) override {
    return local_->Read(buffer, size, count);
  }
  size_t Write(const void* buffer, size_t size, size_t count) override {
    // Cleared so that an errno left by an earlier call is not taken for the reason of this one.
    errno = 0;
    const size_t written = local_->Write(buffer, size, count);
    // A short count is a failure: 1000 of 4096 items written is noted. With a size of 0 nothing
    // was to be written, so a differing count means nothing.
    if (written != count && size != 0) AllFailures().Add(path_, errno);
    return written;
  }
  int Eof() override { return local_->Eof(); }
  int Flush() override { return Noted(local_->Flush()); }
  int Truncate(vsi_l_offset size) override { return Noted(local_->Truncate(size)); }
  void* GetNativeFileDescriptor() override { return local_->GetNativeFileDescriptor(); }
  bool HasPRead() const override { return local_->HasPRead(); }
  size_t PRead(void* buffer, size_t size, vsi_l_offset offset) const override {
    return local_->PRead(buffer, size, offset);
  }
  int Close() override {
    if (local_ == nullptr) return 0;
    errno = 0;
    // Data still buffered may reach the disk only here, so a full disk can first show at this
    // call. The errno is noted before the delete, which could change it.
    const int result = Noted(local_->Close());
    delete local_;
    local_ = nullptr;
    return result;
  }

 private:
  int Noted(int result) {
    if (result != 0) AllFailures().Add(path_, errno);
    return result;
  }

  VSIVirtualHandle* local_;
  std::string path_;
};

// The local files under kPrefix: every call passed on, the writes checked.
class CheckedFiles final : public VSIFilesystemHandler {
 public:
  VSIVirtualHandle* Open(const char* name, const char* access, bool set_error,
                         CSLConstList options) override {
    const std::string path = Local(name);
    VSIVirtualHandle* local =
        VSIFileManager::GetHandler(path.c_str())->Open(path.c_str(), access, set_error, options);
    // A failed open is not noted: GDAL gets the null and sees the failure itself.
    return local ? new CheckedHandle(local, path) : nullptr;
  }
  int Stat(const char* name, VSIStatBufL* info, int flags) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->Stat(path.c_str(), info, flags);
  }
  int Unlink(const char* name) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->Unlink(path.c_str());
  }
  int Mkdir(const char* name, long mode) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->Mkdir(path.c_str(), mode);
  }
  int Rmdir(const char* name) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->Rmdir(path.c_str());
  }
  char** ReadDirEx(const char* name, int max_files) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->ReadDirEx(path.c_str(), max_files);
  }
  char** ReadDir(const char* name) override { return ReadDirEx(name, 0); }
  int Rename(const char* from, const char* to) override {
    // Both names lose the prefix, because the handler that does the renaming works on the plain
    // local paths.
    const std::string source = Local(from), target = Local(to);
    return VSIFileManager::GetHandler(source.c_str())->Rename(source.c_str(), target.c_str());
  }
  GIntBig GetDiskFreeSpace(const char* name) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->GetDiskFreeSpace(path.c_str());
  }
  int SupportsSparseFiles(const char* name) override {
    const std::string path = Local(name);
    return VSIFileManager::GetHandler(path.c_str())->SupportsSparseFiles(path.c_str());
  }

 private:
  // `name` without the prefix; a name of another file system (a driver's
  // temporary file in /vsimem/, say) as it is.
  static std::string Local(const char* name) {
    const std::string text = name ? name : "";
    const size_t length = sizeof kPrefix - 1;
    // "/vsivadrelwrites/out/a.gml" becomes "out/a.gml", and "/vsivadrelwrites//tmp/a.gml" becomes
    // the absolute "/tmp/a.gml".
    if (text.compare(0, length, kPrefix) == 0) return text.substr(length);
    // The folder of "/vsivadrelwrites/a.gml" is "/vsivadrelwrites" without its last slash, which
    // stands for the current folder.
    if (text + "/" == kPrefix) return ".";
    return text;
  }
};

}  // namespace

std::string WriteCheckedPath(const std::string& path) {
  static std::once_flag installed;
  // The handler must be known to GDAL before a name with the prefix is opened; call_once keeps
  // threads that come here together from installing it twice.
  std::call_once(installed, [] { VSIFileManager::InstallHandler(kPrefix, new CheckedFiles); });
  return kPrefix + path;
}

int TakeWriteFailure(const std::string& folder) {
  Failures& failures = AllFailures();
  std::lock_guard<std::mutex> lock(failures.mutex);
  int first = 0;
  std::erase_if(failures.list, [&](const std::pair<std::string, int>& failure) {
    const std::string& path = failure.first;
    // The match is on text, so `folder` must be spelled as it was given to WriteCheckedPath(). For
    // "out", the file "out/a.csv" is under it but "out2/a.csv" is not, as the character after the
    // match is no slash.
    const bool under = path == folder || (path.size() > folder.size() &&
                                          path.compare(0, folder.size(), folder) == 0 &&
                                          (path[folder.size()] == '/' || folder.ends_with('/')));
    // The list is in the order of the failures, so the first match is the earliest one; the other
    // matches are removed without being reported.
    if (under && first == 0) first = failure.second;
    return under;
  });
  return first;
}
