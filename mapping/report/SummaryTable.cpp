/*
 * Turns the text of summary.csv into a table of texts and readies its columns and numbers for
 * print. ParseSummary splits the text into records, takes the first as the header and fits the
 * others to its length. ShownColumns then picks columns by how their names begin, with units from
 * how they end, and keeps each one's index into the row. Cells stay texts until ShownNumber
 * formats one, so what is not a number reaches the page as written. The functions keep no state
 * between calls.
 */
#include "mapping/report/SummaryTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The fields of the records of `csv`, a record per line (a line end inside
// quotes belongs to its field).
std::vector<std::vector<std::string>> Records(const std::string& csv) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // `any` tells a record of one empty field from a blank line: a line holding just "" gives a
  // record, a blank one gives none.
  bool quoted = false, any = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one quote, so this test must come before the one
      // that ends the quoted part.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // CR LF is one line end; a CR alone ends the record too.
      if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      // A moved-from string or vector has no promised content, so both are cleared before the next
      // record.
      field.clear();
      record.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // The last record may have no line end after it.
  if (any || !field.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::optional<size_t> SummaryTable::Column(const std::string& name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return i;
  }
  return std::nullopt;
}

std::string SummaryTable::Cell(size_t row, const std::string& name) const {
  const std::optional<size_t> column = Column(name);
  if (!column || row >= rows.size()) return "";
  return rows[row][*column];
}

SummaryTable ParseSummary(const std::string& csv) {
  std::vector<std::vector<std::string>> records = Records(csv);
  SummaryTable table;
  if (records.empty()) return table;
  table.columns = std::move(records.front());
  for (size_t r = 1; r < records.size(); ++r) {
    // Cell indexes a row by a header position without a check of its own, so each row must be as
    // long as the header.
    records[r].resize(table.columns.size());
    table.rows.push_back(std::move(records[r]));
  }
  return table;
}

std::string UnitOfColumn(const std::string& name) {
  static const struct {
    const char* end;
    const char* unit;
  } kEnds[] = {{"_ft_s", "ft/s"},
               {"_m_s", "m/s"},
               {"_units_s", "units/s"},
               {"_ft2", "ft\u00b2"},
               {"_ft3", "ft\u00b3"},
               {"_m2", "m\u00b2"},
               {"_m3", "m\u00b3"},
               {"_ft", "ft"},
               {"_m", "m"},
               {"_pct", "%"},
               {"_units2", "units\u00b2"},
               {"_units3", "units\u00b3"},
               {"_units", "units"}};
  // No end here is the tail of another, so at most one matches and their order is free:
  // max_velocity_ft_s ends in _ft_s, not in _ft.
  for (const auto& e : kEnds) {
    if (EndsWith(name, e.end)) return e.unit;
  }
  return "";
}

std::vector<ShownColumn> ShownColumns(const SummaryTable& table, bool hazard) {
  static const struct {
    const char* start;
    const char* heading;
    int decimals;
  } kKnown[] = {
      {"area_", "Area", 0},
      {"volume_", "Volume", 0},
      {"max_depth_", "Max. depth", 2},
      {"mean_depth_", "Mean depth", 2},
      {"dem_coverage_pct", "DEM coverage", 1},
      {"complete", "Complete", -1},
      {"max_velocity_", "Max. velocity", 2},
      {"mean_velocity_", "Mean velocity", 2},
      {"annual_chance_pct", "Annual chance", -1},
  };
  std::vector<ShownColumn> shown;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const std::string& name = table.columns[i];
    if (name == "profile_id" || name == "alias" || name == "description" || name == "depth_file") {
      continue;
    }
    const bool is_hazard = StartsWith(name, "hazard_");
    if (is_hazard != hazard) continue;
    ShownColumn column{i, name, UnitOfColumn(name), -1};
    if (is_hazard) {
      // hazard_LABEL_area_UNIT
      const size_t end = name.rfind("_area");
      // 7 is the length of "hazard_": in hazard_H1_area_ft2 "_area" is found at 9, which leaves
      // the 2 characters "H1".
      column.heading = name.substr(7, end == std::string::npos ? std::string::npos : end - 7);
      column.decimals = 0;
    }
    for (const auto& known : kKnown) {
      if (StartsWith(name, known.start)) {
        column.heading = known.heading;
        column.decimals = known.decimals;
        break;
      }
    }
    shown.push_back(column);
  }
  return shown;
}

std::string ShownNumber(const std::string& text, int decimals) {
  if (decimals < 0 || text.empty()) return text;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12 ft" stops early and is returned as it is, as are "nan"
  // and "inf", which from_chars accepts.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return text;
  }
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(value));
  std::string whole = digits, fraction;
  if (const size_t point = whole.find('.'); point != std::string::npos) {
    fraction = whole.substr(point);
    whole.resize(point);
  }
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A space goes where a multiple of three digits is left: 11837600 gets one before its 3rd
    // digit (6 left) and its 6th (3 left).
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += "\u2009";
    grouped += whole[i];
  }
  // The minus returns only if a digit other than 0 is left after rounding: -0.004 with 2 decimals
  // gives 0.00.
  const bool negative =
      value < 0 && (grouped + fraction).find_first_not_of("0.\u2009") != std::string::npos;
  return (negative ? "\u2212" : "") + grouped + fraction;
}
