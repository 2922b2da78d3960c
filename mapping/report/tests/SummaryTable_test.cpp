/*
 * Checks the path from a summary's CSV text to what a report prints, in three stages tested apart:
 * text into columns and rows, a cell into the number shown, column names into headings, units and
 * decimals. The first two tests run tables of cases and print a case's name or input on failure.
 * The third flattens its result into one string, so the order of the columns and those left out
 * are checked too.
 */
#include "mapping/report/SummaryTable.h"

#include <gtest/gtest.h>

namespace {

// Rows come out as wide as the header: under a,b,c the row "1" gains two empty cells, and
// "1,2,3,4" loses its 4.
TEST(SummaryTable, ReadsWhatSummaryCsvWrites) {
  const struct {
    const char* name;
    const char* csv;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"plain", "a,b,c\n1,2,3\n4,,6\n", {"a", "b", "c"}, {{"1", "2", "3"}, {"4", "", "6"}}},
      {"CR LF, no last line end", "a,b\r\n1,2\r\n3,4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}},
      {"quoted: a comma, a quote, a line end",
       "id,description\nP1,\"Flood, 100 yr\"\nP2,\"the \"\"big\"\" one\"\nP3,\"two\nlines\"\n",
       {"id", "description"},
       {{"P1", "Flood, 100 yr"}, {"P2", "the \"big\" one"}, {"P3", "two\nlines"}}},
      {"short and long rows",
       "a,b,c\n1\n1,2,3,4\n",
       {"a", "b", "c"},
       {{"1", "", ""}, {"1", "2", "3"}}},
      {"empty lines between", "a\n\n1\n\n", {"a"}, {{"1"}}},
      {"nothing", "", {}, {}},
  };
  for (const auto& c : cases) {
    const SummaryTable table = ParseSummary(c.csv);
    EXPECT_EQ(table.columns, c.columns) << c.name;
    EXPECT_EQ(table.rows, c.rows) << c.name;
  }
}

// Grouping and sign follow the rounded value: 999.999 to two decimals becomes 1000.00 and so needs
// a separator, while -0.004 becomes zero and drops its minus.
TEST(SummaryTable, NumbersAsPaperShowsThem) {
  const struct {
    const char* text;
    int decimals;
    const char* shown;
  } cases[] = {
      {"11837600.00", 0, "11\u2009837\u2009600"},
      {"4.3330", 2, "4.33"},
      {"999.999", 2, "1\u2009000.00"},
      {"-1234.5", 1, "\u22121\u2009234.5"},
      {"-0.004", 2, "0.00"},  // never "-0.00"
      {"100.0", 1, "100.0"},
      {"12", -1, "12"},   // as written
      {"yes", 2, "yes"},  // no number
      {"", 2, ""},
      {"1e400", 0, "1e400"},  // beyond a double
  };
  for (const auto& c : cases) EXPECT_EQ(ShownNumber(c.text, c.decimals), c.shown) << c.text;
}

TEST(SummaryTable, ColumnsWithTheirHeadingsAndUnits) {
  const SummaryTable table = ParseSummary(
      "profile_id,alias,description,depth_file,area_ft2,volume_ft3,max_depth_ft,mean_depth_ft,"
      "dem_coverage_pct,complete,max_velocity_ft_s,mean_velocity_ft_s,hazard_H1_area_ft2,"
      "hazard_low_area_m2,annual_chance_pct,flow_cfs\n");
  auto listed = [&table](bool hazard) {
    std::string text;
    for (const ShownColumn& c : ShownColumns(table, hazard)) {
      text += c.heading + " [" + c.unit + "] " + std::to_string(c.decimals) + "; ";
    }
    return text;
  };
  // The -1 decimals are the "as written" of ShownNumber; flow_cfs keeps its own name as heading
  // and has no unit.
  EXPECT_EQ(listed(false),
            "Area [ft\u00b2] 0; Volume [ft\u00b3] 0; Max. depth [ft] 2; Mean depth [ft] 2; "
            "DEM coverage [%] 1; Complete [] -1; Max. velocity [ft/s] 2; Mean velocity [ft/s] 2; "
            "Annual chance [%] -1; flow_cfs [] -1; ");
  EXPECT_EQ(listed(true), "H1 [ft\u00b2] 0; low [m\u00b2] 0; ");
  EXPECT_EQ(UnitOfColumn("area_units2"), "units\u00b2");
  EXPECT_EQ(UnitOfColumn("description"), "");
}

}  // namespace
