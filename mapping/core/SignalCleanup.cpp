#include "mapping/core/SignalCleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::vector<std::pair<std::string, SignalCleanup::What>>& Registered() {
  static std::vector<std::pair<std::string, SignalCleanup::What>> paths;
  return paths;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void WaitAndClean(sigset_t set) {
  int signal_number = SIGTERM;
  while (sigwait(&set, &signal_number) != 0) {
  }
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    auto& paths = Registered();
    // The latest first: the scratch inside a folder before the folder.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
      SignalCleanup::RemoveNow(it->first, it->second);
    }
    paths.clear();
    ::signal(signal_number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal_number);
  }
  ::_exit(128 + signal_number);  // not reached: the signal ends the process
}

}  // namespace

void SignalCleanup::Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sigset_t set = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(WaitAndClean, set).detach();
  });
}

void SignalCleanup::Add(const std::string& path, What what) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  Registered().emplace_back(path, what);
}

void SignalCleanup::Forget(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  auto& paths = Registered();
  std::erase_if(paths, [&](const auto& entry) { return entry.first == path; });
}

std::unique_lock<std::recursive_mutex> SignalCleanup::Hold() {
  return std::unique_lock<std::recursive_mutex>(Lock());
}

void SignalCleanup::RemoveNow(const std::string& path, What what) {
  std::error_code error;
  switch (what) {
    case What::kTree:
      fs::remove_all(path, error);
      break;
    case What::kEmptyFolder:
      ::rmdir(path.c_str());
      break;
    case What::kPrefix: {
      const fs::path whole(path);
      const fs::path folder = whole.parent_path().empty() ? fs::path(".") : whole.parent_path();
      const std::string prefix = whole.filename().string();
      if (prefix.empty()) break;
      // Another thread may still be writing (GDAL creating a database's
      // journal beside it): each entry is moved aside before it is removed,
      // so that nothing more is made in a folder of them by its name, and the
      // folder is looked at once more for what was made meanwhile.
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
          if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        }
        for (const fs::path& entry : found) {
          fs::path aside = entry;
          aside += ".removed";
          std::error_code ignored;
          fs::rename(entry, aside, ignored);
          fs::remove_all(ignored ? entry : aside, ignored);
        }
      }
      break;
    }
  }
}
