/*
 * Checks how bank points added one at a time, in document order, come back as lines per stream,
 * reach and bank side. Each test fills its own BankLines through Add and reads the result through
 * Lines, which gathers what ForEachLine reports.
 */
#include "mapping/layers/BankLines.h"

#include <gtest/gtest.h>

namespace {

struct Line {
  std::string stream, reach;
  BankSide side;
  std::vector<XY> points;
};

// Copies each span into a vector of its own, since a span does not own the points it shows.
std::vector<Line> Lines(BankLines& banks) {
  std::vector<Line> lines;
  banks.ForEachLine([&](const std::string& stream, const std::string& reach, BankSide side,
                        std::span<const XY> points) {
    lines.push_back({stream, reach, side, {points.begin(), points.end()}});
  });
  return lines;
}

TEST(BankLines, PointsInStationOrderFromUpstream) {
  BankLines banks;
  // In document order: 300, 100, 200; equal stations keep their order.
  banks.Add("Creek", "Main", BankSide::kLeft, 300, {1, 300});
  banks.Add("Creek", "Main", BankSide::kRight, 300, {9, 300});
  banks.Add("Creek", "Main", BankSide::kLeft, 100, {1, 100});
  banks.Add("Creek", "Main", BankSide::kLeft, 200, {1, 200});
  banks.Add("Creek", "Main", BankSide::kLeft, 200, {2, 200});
  banks.Add("Creek", "Main", BankSide::kRight, 100, {9, 100});
  // Another reach, and a reach whose name continues the first's stream name.
  banks.Add("Creek", "Lower", BankSide::kLeft, 50, {1, 50});
  banks.Add("Creek", "Lower", BankSide::kLeft, 60, {1, 60});
  // Stream and reach joined without a separator would give CreekMain here and for the first reach,
  // mixing their points.
  banks.Add("CreekMain", "", BankSide::kLeft, 1, {0, 0});
  banks.Add("CreekMain", "", BankSide::kLeft, 2, {0, 1});
  std::vector<Line> lines = Lines(banks);
  // Reaches come in the order first added, so Main precedes Lower, with left before right. The
  // assertion stops the test before a missing line is indexed.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].reach, "Main");
  EXPECT_EQ(lines[0].side, BankSide::kLeft);
  EXPECT_EQ(lines[0].points, (std::vector<XY>{{1, 300}, {1, 200}, {2, 200}, {1, 100}}));
  EXPECT_EQ(lines[1].side, BankSide::kRight);
  EXPECT_EQ(lines[1].points, (std::vector<XY>{{9, 300}, {9, 100}}));
  EXPECT_EQ(lines[2].reach, "Lower");
  EXPECT_EQ(lines[2].points, (std::vector<XY>{{1, 60}, {1, 50}}));
  EXPECT_EQ(lines[3].stream, "CreekMain");
}

TEST(BankLines, ASinglePointMakesNoLine) {
  BankLines banks;
  banks.Add("Creek", "Main", BankSide::kLeft, 300, {1, 300});
  banks.Add("Creek", "Main", BankSide::kRight, 300, {9, 300});
  EXPECT_TRUE(Lines(banks).empty());
}

}  // namespace
