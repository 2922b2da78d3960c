/*
 * Works out how many threads a run may use. The CPUs the scheduler allows the process are capped
 * by the CPU quota of its cgroups, and that count is the default when neither the caller nor
 * GDAL_NUM_THREADS names a number. Throughout the quota code 0 means no limit, so a file that is
 * absent or cannot be parsed drops out instead of stopping the run.
 */
#include "mapping/core/CpuCount.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// The whole number at the start of `text` after blanks; false when none.
bool ReadInteger(const std::string& text, int64_t* value) {
  size_t at = text.find_first_not_of(" \t\n");
  if (at == std::string::npos) return false;
  const char* end = text.data() + text.size();
  // Parsing stops at the first character that is no digit, so the newline ending the file does no
  // harm; a number too large for int64_t gives false.
  return std::from_chars(text.data() + at, end, *value).ec == std::errc();
}

// The lower of two limits, 0 meaning none.
int Lower(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// cpu.max: "QUOTA PERIOD", QUOTA "max" for none.
int QuotaOfCpuMax(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  int64_t period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  int64_t value = 0;
  return ReadInteger(quota, &value) ? CpusOfQuota(value, period) : 0;
}

// A quota of -1, the kernel's sign for none, parses well and becomes 0 in CpusOfQuota.
int QuotaOfCfs(const std::string& folder) {
  int64_t quota = 0, period = 0;
  if (!ReadInteger(ReadText(folder + "/cpu.cfs_quota_us"), &quota) ||
      !ReadInteger(ReadText(folder + "/cpu.cfs_period_us"), &period)) {
    return 0;
  }
  return CpusOfQuota(quota, period);
}

// The lowest limit of `path` (a cgroup's path, "/" first) and its parents
// under `mount`, each read by `quota_of(folder)`.
template <typename QuotaOf>
int LowestAlong(const std::string& mount, std::string path, QuotaOf quota_of) {
  int limit = 0;
  for (;;) {
    // A parent's quota binds its children too, so each level counts: "/a/b" reads mount/a/b,
    // mount/a, then mount itself.
    limit = Lower(limit, quota_of(mount + (path == "/" ? "" : path)));
    if (path.empty() || path == "/") return limit;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

}  // namespace

int CpusOfQuota(int64_t quota, int64_t period) {
  if (quota < 1 || period < 1) return 0;
  // Rounded up, so a part of a CPU counts as a whole one: 150000 over 100000 gives 2, and 50000
  // gives 1, never 0.
  const int64_t cpus = (quota + period - 1) / period;
  return static_cast<int>(std::min<int64_t>(cpus, 1 << 20));
}

int CgroupCpuLimit(const std::string& proc_self_cgroup, const std::string& root) {
  int limit = 0;
  std::istringstream lines(proc_self_cgroup);
  std::string line;
  while (std::getline(lines, line)) {
    // HIERARCHY:CONTROLLERS:PATH
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string hierarchy = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    // The line of cgroup v2, as in "0::/path"; the lines of v1 name their controllers.
    if (hierarchy == "0" && controllers.empty()) {
      limit = Lower(limit, LowestAlong(root, path, [](const std::string& folder) {
                      return QuotaOfCpuMax(ReadText(folder + "/cpu.max"));
                    }));
      continue;
    }
    std::vector<std::string> names;
    std::istringstream list(controllers);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    if (std::find(names.begin(), names.end(), "cpu") == names.end()) continue;
    // Mounted under the controllers' names ("cpu,cpuacct"), or under "cpu".
    for (const std::string& mount : {root + "/" + controllers, root + "/cpu"}) {
      const int found = LowestAlong(mount, path, QuotaOfCfs);
      // 0 may mean that nothing is mounted there, so the next mount is tried; the first with a
      // limit ends the search.
      if (found > 0) {
        limit = Lower(limit, found);
        break;
      }
    }
  }
  return limit;
}

int UsableCpus() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  // Also reached when the call fails, as on a machine with more CPUs than cpu_set_t holds.
  // hardware_concurrency may itself return 0, hence the floor of 1 at the end.
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  const int quota = CgroupCpuLimit(ReadText("/proc/self/cgroup"), "/sys/fs/cgroup");
  if (quota > 0) cpus = std::min(cpus, quota);
  return std::max(cpus, 1);
}

ThreadChoice ChooseThreads(uint64_t requested, const char* gdal_num_threads, int usable) {
  ThreadChoice choice;
  choice.threads = std::max(usable, 1);
  // A number asked for outranks the environment and may exceed the usable CPUs; only kMaxThreads
  // caps it.
  if (requested > 0) {
    choice.threads = static_cast<int>(std::min(requested, kMaxThreads));
    return choice;
  }
  if (gdal_num_threads == nullptr) return choice;
  const std::string text = gdal_num_threads;
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "ALL_CPUS") return choice;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "4x" and " 4" both fall through to the warning, with the
  // usable CPUs kept.
  if (error == std::errc() && end == text.data() + text.size() && value >= 1) {
    choice.threads = static_cast<int>(std::min<int64_t>(value, kMaxThreads));
    return choice;
  }
  choice.warning = "GDAL_NUM_THREADS '" + text +
                   "' is neither a whole number above 0 nor ALL_CPUS: it is passed over, and " +
                   std::to_string(choice.threads) + " threads are used (the CPUs this run may use)";
  return choice;
}
