#include "mapping/gdal/GdalConfig.h"

#include <cpl_conv.h>

#include <algorithm>
#include <string>

#include "mapping/core/CpuCount.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"

void SetGdalConfig(const std::vector<std::pair<std::string, std::string>>& options) {
  for (const auto& [key, value] : options) CPLSetConfigOption(key.c_str(), value.c_str());
}

int UseThreads(uint64_t requested, Warnings& warnings) {
  const ThreadChoice choice =
      ChooseThreads(requested, CPLGetConfigOption("GDAL_NUM_THREADS", nullptr), UsableCpus());
  if (!choice.warning.empty()) warnings.Add("", 0, choice.warning);
  CPLSetConfigOption("GDAL_NUM_THREADS", "1");
  return choice.threads;
}

GdalThreadsHere::GdalThreadsHere(int threads) {
  const char* before = CPLGetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
  had_ = before != nullptr;
  if (had_) before_ = before;
  CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", std::to_string(std::max(threads, 1)).c_str());
}

GdalThreadsHere::~GdalThreadsHere() {
  CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", had_ ? before_.c_str() : nullptr);
}
