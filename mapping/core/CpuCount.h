// How many threads a run of vadrel-map uses: the CPUs the process may run
// on (its affinity mask, at most its cgroup's CPU quota, as a Slurm job or a
// container sets them), unless the user says otherwise.
#pragma once

#include <cstdint>
#include <string>

// The CPUs of this process's affinity mask (sched_getaffinity), at most as
// many as its cgroups' CPU quotas allow (CgroupCpuLimit), at least 1.
int UsableCpus();

// The CPUs a quota of `quota` microseconds of CPU time in every `period`
// allows, rounded up (150000 in 100000: 2); 0 for no limit (a quota below
// 1, "max" in cpu.max, -1 in cgroup v1) or a period below 1.
int CpusOfQuota(int64_t quota, int64_t period);

// The lowest CPU quota (CpusOfQuota) of the cgroups that `proc_self_cgroup`
// (the text of /proc/self/cgroup) names, and of their parents, under the
// cgroup file system at `root` (/sys/fs/cgroup): cgroup v2's cpu.max
// ("QUOTA PERIOD") and cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us of
// the cpu controller; 0 when none limits the CPUs or none can be read.
int CgroupCpuLimit(const std::string& proc_self_cgroup, const std::string& root);

// The threads of a run and why: `requested` (--threads; 0: not given), else
// `gdal_num_threads` (GDAL_NUM_THREADS as GDAL reads it: a whole number
// above 0, or ALL_CPUS for `usable`; null: not set), else `usable`. A
// GDAL_NUM_THREADS that is neither is passed over, and `warning` says so.
struct ThreadChoice {
  int threads = 1;
  std::string warning;
};
ThreadChoice ChooseThreads(uint64_t requested, const char* gdal_num_threads, int usable);

// The most threads a run takes (--threads above it is refused).
constexpr uint64_t kMaxThreads = 1024;
