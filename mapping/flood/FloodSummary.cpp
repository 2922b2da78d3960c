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

std::vector<std::string> ProductColumnNames(const ProductColumns& products,
                                            const FloodUnits& units) {
  std::vector<std::string> names;
  const std::string per_second = units.Suffix(1) + "_s";
  if (products.velocity) {
    names.push_back("max_velocity" + per_second);
    names.push_back("mean_velocity" + per_second);
  }
  for (const std::string& label : products.hazard_labels) {
    names.push_back("hazard_" + label + "_area" + units.Suffix(2));
  }
  if (products.chance) names.push_back(SummaryColumns::kChance);
  return names;
}

std::string SummaryCsv(const std::vector<SummaryRow>& rows, const FloodUnits& units,
                       const ProductColumns& products, const std::vector<ProductNumbers>& numbers) {
  const SummaryColumns columns = ColumnsIn(units);
  std::string csv = "profile_id,alias,description,depth_file," + columns.area + "," +
                    columns.volume + "," + columns.max_depth + "," + columns.mean_depth + "," +
                    SummaryColumns::kCoverage + "," + SummaryColumns::kComplete;
  for (const std::string& name : ProductColumnNames(products, units)) csv.append(1, ',') += name;
  csv += "\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    const SummaryRow& row = rows[r];
    const FloodStats& s = row.stats;
    static const ProductNumbers kNone;
    const ProductNumbers& extra = r < numbers.size() ? numbers[r] : kNone;
    csv += Field(row.profile_id) + "," + Field(row.alias) + "," + Field(row.description) + "," +
           Field(row.depth_file) + "," + Fixed(s.area, 2) + "," + Fixed(s.volume, 2) + "," +
           Fixed(s.max_depth, 4) + "," + (s.wet_cells ? Fixed(s.MeanDepth(), 4) : "") + "," +
           (row.coverage ? Fixed(100 * *row.coverage, 1) : "") + "," +
           (row.Complete() ? "yes" : "no");
    if (products.velocity) {
      const bool known = extra.VelocityKnown();
      for (double value : {known ? extra.velocity->max : 0.0, known ? extra.velocity->mean : 0.0}) {
        csv.append(1, ',').append(known ? Fixed(value, 4) : std::string());
      }
    }
    for (size_t k = 0; k < products.hazard_labels.size(); ++k) {
      csv.append(1, ',');
      if (extra.HazardKnown()) {
        csv.append(Fixed(k < extra.hazard_area.size() ? extra.hazard_area[k] : 0, 2));
      }
    }
    if (products.chance) {
      csv += ',';
      if (row.chance) csv += PercentText(*row.chance);
    }
    csv += "\n";
  }
  return csv;
}
