#include "mapping/flood/FloodSummary.h"

#include <cstdio>

#include "mapping/flood/AnnualChance.h"

namespace {

std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

SummaryColumns ColumnsIn(const FloodUnits& units) {
  return {"area" + units.Suffix(2), "volume" + units.Suffix(3), "max_depth" + units.Suffix(1),
          "mean_depth" + units.Suffix(1)};
}

std::string SummaryCsv(const std::vector<SummaryRow>& rows, const FloodUnits& units,
                       bool chance_column) {
  const SummaryColumns columns = ColumnsIn(units);
  std::string csv = "profile_id,alias,description,depth_file," + columns.area + "," +
                    columns.volume + "," + columns.max_depth + "," + columns.mean_depth + "," +
                    SummaryColumns::kCoverage + "," + SummaryColumns::kComplete;
  if (chance_column) csv.append(",").append(SummaryColumns::kChance);
  csv += '\n';
  for (const SummaryRow& row : rows) {
    const FloodStats& s = row.stats;
    csv += Field(row.profile_id) + "," + Field(row.alias) + "," + Field(row.description) + "," +
           Field(row.depth_file) + "," + Fixed(s.area, 2) + "," + Fixed(s.volume, 2) + "," +
           Fixed(s.max_depth, 4) + "," + (s.wet_cells ? Fixed(s.MeanDepth(), 4) : "") + "," +
           (row.coverage ? Fixed(100 * *row.coverage, 1) : "") + "," +
           (row.Complete() ? "yes" : "no");
    if (chance_column) {
      csv += ',';
      if (row.chance) csv += PercentText(*row.chance);
    }
    csv += '\n';
  }
  return csv;
}
