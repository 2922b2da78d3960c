/*
 * Checks the way from a CPU quota to a thread count: turning a quota into whole CPUs, finding the
 * quota that applies to a cgroup, and choosing the threads. Each test walks a table with EXPECT
 * checks, so one failing row does not hide the next, and the streamed text names the row. The
 * cgroup text, its root folder and the CPU count are passed in, which keeps the tables independent
 * of the machine.
 */
#include "mapping/core/CpuCount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mapping/tests/TestFolder.h"

TEST(CpuCount, QuotasInCpus) {
  // Fractions round up: 150000 / 100000 is 1.5 and gives 2, and a quota of 1 still gives 1. The
  // result 0 means no limit, as for a quota of -1 or 0, or a period of 0.
  const struct {
    int64_t quota, period;
    int cpus;
  } cases[] = {{400000, 100000, 4}, {150000, 100000, 2}, {50000, 100000, 1}, {100000, 100000, 1},
               {-1, 100000, 0},     {0, 100000, 0},      {200000, 0, 0},     {1, 100000, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CpusOfQuota(c.quota, c.period), c.cpus) << c.quota << " / " << c.period;
  }
}

// The quota of the process's cgroup or of a parent, the lowest, in cgroup v2
// (cpu.max) or v1 (the cpu controller's cfs files, mounted under the
// controllers' names or under cpu alone).
TEST(CpuCount, CgroupLimits) {
  const std::string root = MakeTestFolder("cgroups");
  auto put = [&root](const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + file).parent_path());
    WriteFile(root + file, text);
  };
  put("/cpu.max", "max 100000\n");
  put("/slurm/job_7/cpu.max", "400000 100000\n");
  put("/slurm/job_7/step_0/cpu.max", "max 100000\n");
  put("/docker/abc/cpu.max", "250000 100000\n");
  // The parent allows 8 CPUs and the child 2.5, so the child's limit, rounded up to 3, is the
  // lower.
  put("/docker/cpu.max", "800000 100000\n");
  put("/cpu,cpuacct/batch/cpu.cfs_quota_us", "300000\n");
  put("/cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n");
  put("/cpu,cpuacct/free/cpu.cfs_quota_us", "-1\n");
  put("/cpu,cpuacct/free/cpu.cfs_period_us", "100000\n");
  put("/cpu/only/cpu.cfs_quota_us", "100000\n");
  put("/cpu/only/cpu.cfs_period_us", "100000\n");
  const struct {
    const char* cgroup;
    int cpus;
  } cases[] = {
      {"0::/slurm/job_7/step_0\n", 4},  // the job's quota, above the step
      {"0::/docker/abc\n", 3},          // its own, below its parent's
      {"0::/\n", 0},
      {"0::/nowhere\n", 0},
      {"12:cpu,cpuacct:/batch\n11:memory:/batch\n", 3},
      {"12:cpu,cpuacct:/free\n", 0},
      {"3:cpu:/only\n", 1},
      {"12:cpu,cpuacct:/batch\n0::/docker/abc\n", 3},
      {"", 0},
      {"garbage\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CgroupCpuLimit(c.cgroup, root), c.cpus) << c.cgroup;
  std::filesystem::remove_all(root);
  // This asks the real machine, so only the lower bound can be expected everywhere.
  EXPECT_GE(UsableCpus(), 1);
}

// --threads first, then GDAL_NUM_THREADS as GDAL reads it, then the CPUs.
TEST(CpuCount, ThreadsChosen) {
  // The CPU count passed is 6 throughout, and a request of 0 means none was made. Both 8 from GDAL
  // and 20 requested may exceed it, while 5000 is cut to kMaxThreads without a warning. A GDAL
  // value that is zero, negative, malformed or empty falls back to 6 with one.
  const struct {
    uint64_t requested;
    const char* gdal;
    int threads;
    bool warns;
  } cases[] = {
      {0, nullptr, 6, false}, {3, nullptr, 3, false},    {3, "8", 3, false},
      {0, "8", 8, false},     {0, "ALL_CPUS", 6, false}, {0, "all_cpus", 6, false},
      {0, "0", 6, true},      {0, "-2", 6, true},        {0, "4x", 6, true},
      {0, "", 6, true},       {20, nullptr, 20, false},  {5000, nullptr, int(kMaxThreads), false},
  };
  for (const auto& c : cases) {
    const ThreadChoice choice = ChooseThreads(c.requested, c.gdal, 6);
    // A null pointer cannot be appended to a string, and unset must read differently from the
    // empty value, which warns.
    const std::string name = std::to_string(c.requested) + " " + (c.gdal ? c.gdal : "unset");
    EXPECT_EQ(choice.threads, c.threads) << name;
    EXPECT_EQ(!choice.warning.empty(), c.warns) << name << ": " << choice.warning;
  }
  EXPECT_NE(ChooseThreads(0, "many", 6).warning.find("GDAL_NUM_THREADS 'many'"), std::string::npos);
}
