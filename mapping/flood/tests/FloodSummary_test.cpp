#include "mapping/flood/FloodSummary.h"

#include <gtest/gtest.h>

TEST(FloodSummary, CsvByteForByte) {
  FloodStats wet;
  wet.wet_cells = 4;
  wet.area = 400;
  wet.volume = 1234.5678;
  wet.max_depth = 6.78912;
  const std::vector<SummaryRow> rows = {
      {"P001", "PF_1", "PF 1", wet},
      {"P002", "Max_WS___1", "Max WS, 100 \"yr\"", {}},
  };
  EXPECT_EQ(SummaryCsv(rows),
            "profile_id,alias,description,area,volume,max_depth,mean_depth\n"
            "P001,PF_1,PF 1,400.00,1234.57,6.7891,3.0864\n"
            "P002,Max_WS___1,\"Max WS, 100 \"\"yr\"\"\",0.00,0.00,0.0000,\n");
}
