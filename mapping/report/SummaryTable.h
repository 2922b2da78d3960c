// summary.csv as the report reads it: the header's column names and the
// rows' texts, and the columns a report shows, each with its heading, unit
// and how many decimals its numbers get on paper.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SummaryTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // each as long as `columns`

  // The index of column `name`; none when there is no such column.
  std::optional<size_t> Column(const std::string& name) const;
  // The text of column `name` in row `row`; empty when there is none.
  std::string Cell(size_t row, const std::string& name) const;
};

// Reads a CSV text as SummaryCsv writes it (fields quoted with '"' where
// they hold a comma, a quote or a line end; LF or CR LF). Rows shorter than
// the header are filled with empty texts, longer ones cut. An empty text
// gives an empty table.
SummaryTable ParseSummary(const std::string& csv);

// A column of summary.csv as a report shows it.
struct ShownColumn {
  size_t index = 0;
  std::string heading;  // "Area", "Hazard H1"
  std::string unit;     // "ft²", "m/s", "%"; empty: none
  int decimals = -1;    // of its numbers; -1: the text as written
};

// The columns of a summary with the numbers of its profiles (after
// profile_id, alias, description and depth_file), in their order; the
// hazard classes' areas when `hazard` is true, the others when false.
// Columns it does not know are shown as written.
std::vector<ShownColumn> ShownColumns(const SummaryTable& table, bool hazard);

// `text` (a number as summary.csv writes it) with `decimals` decimals and
// its thousands set apart by thin spaces ("11 837 600"); the text as it is
// when it is no number or `decimals` is -1.
std::string ShownNumber(const std::string& text, int decimals);

// The unit of a column name's end: "_ft2" gives "ft²", "_m3" "m³", "_ft_s"
// "ft/s", "_pct" "%"; empty when it names none.
std::string UnitOfColumn(const std::string& name);
