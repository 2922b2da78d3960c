#include "mapping/flood/FloodSummary.h"

#include <cstdio>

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

std::string SummaryCsv(const std::vector<SummaryRow>& rows) {
  std::string csv = "profile_id,alias,description,area,volume,max_depth,mean_depth\n";
  for (const SummaryRow& row : rows) {
    const FloodStats& s = row.stats;
    csv += Field(row.profile_id) + "," + Field(row.alias) + "," + Field(row.description) + "," +
           Fixed(s.area, 2) + "," + Fixed(s.volume, 2) + "," + Fixed(s.max_depth, 4) + "," +
           (s.wet_cells ? Fixed(s.MeanDepth(), 4) : "") + "\n";
  }
  return csv;
}
