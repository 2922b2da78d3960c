/*
 * Looks things up in a Book and draws the furniture its pages share: wrapped text, the page start
 * with its footer, and tables. The drawing helpers work downwards from a given point and return
 * the y where the next item can start, so callers chain them. StartPage changes the Book, counting
 * the page and using up a pending part bookmark, so pages have to be started in the order they are
 * bound.
 */
#include "mapping/report/Book.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mapping/preview/PreviewLayout.h"

std::string Book::About(const std::string& key) const {
  // The colon and blank belong to the match, so "export" does not pick up a line that starts with
  // "export title: ". The first matching line wins.
  const std::string start = key + ": ";
  for (const std::string& line : request.about) {
    if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
  }
  return "";
}

const StudyProfile* Book::ProfileOfStem(const std::string& stem) const {
  for (const StudyProfile& profile : profiles) {
    // Points into `profiles`, so it holds only as long as that vector is not changed.
    if (profile.stem == stem) return &profile;
  }
  return nullptr;
}

bool NamesProfile(const std::string& name, const StudyProfile& profile) {
  auto trim = [](std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  const std::string_view wanted = trim(name);
  // A blank name must stop here, or it would match every profile that has an empty alias or
  // description.
  if (wanted.empty()) return false;
  for (const std::string* known :
       {&profile.id, &profile.alias, &profile.description, &profile.label, &profile.stem}) {
    if (trim(*known) == wanted) return true;
  }
  return false;
}

TextStyle BookText(double size, bool bold, HAlign halign, VAlign valign) {
  TextStyle style;
  style.size = size;
  style.bold = bold;
  style.colour = Colour::Hex(0x1a1a1a);
  style.halign = halign;
  style.valign = valign;
  return style;
}

Colour BookGrey() { return Colour::Hex(0x6b6b6b); }

std::vector<std::string> WrapLines(const TextMeasure& measure, std::string_view text,
                                   const TextStyle& style, double width, int max_lines) {
  // The width is cut to whole points, 250.7 to 250, so lines are never allowed more than the
  // caller gave.
  return WrapText(text, static_cast<int>(width), max_lines,
                  [&](std::string_view line) { return measure.Measure(line, style).width; });
}

double DrawWrapped(Canvas& canvas, const TextMeasure& measure, PagePoint at, std::string_view text,
                   const TextStyle& style, double width, int max_lines, double leading) {
  TextStyle top = style;
  // Lines are placed by their top edge whatever the caller's style says, which makes `at.y` the
  // top of the text and the returned y the top of the next line.
  top.valign = VAlign::kTop;
  const double step = style.size * leading;
  for (const std::string& line : WrapLines(measure, text, style, width, max_lines)) {
    double x = at.x;
    // `at.x` stays the left edge of the block for every alignment; only the anchor of the line
    // moves, to the middle or to the right edge.
    if (style.halign == HAlign::kCentre) x += width / 2;
    if (style.halign == HAlign::kRight) x += width;
    canvas.Text({x, at.y}, line, top);
    at.y += step;
  }
  return at.y;
}

PageRect StartPage(Canvas& canvas, Book& book, const std::string& bookmark, int level) {
  canvas.BeginPage(book.paper);
  ++book.page;
  // The exchange empties `part`, so that its bookmark goes on this page alone. It comes before the
  // page's own bookmark, which can then sit beneath it.
  if (!book.part.empty()) canvas.Bookmark(std::exchange(book.part, {}), 0);
  if (!bookmark.empty()) canvas.Bookmark(bookmark, level);
  // On paper 842 points high the area is 770 high and ends at 798; the footer's rule lies at 804
  // and its baseline at 814.
  const PageRect area{kPageMargin, kPageMargin, book.paper.width - 2 * kPageMargin,
                      book.paper.height - 2 * kPageMargin - kFooter};
  TextStyle footer = BookText(7.5, false, HAlign::kLeft, VAlign::kBaseline);
  footer.colour = BookGrey();
  const double base = book.paper.height - kPageMargin;
  LineStyle rule;
  rule.colour = Colour::Hex(0xb0b0b0);
  rule.width = 0.5;
  const PagePoint line[] = {{area.x, base - 10}, {area.Right(), base - 10}};
  canvas.Polyline(line, rule);
  footer.max_width = area.width * 0.7;
  canvas.Text({area.x, base}, book.title, footer);
  footer.halign = HAlign::kRight;
  footer.max_width = 0;
  canvas.Text({area.Right(), base},
              "page " + std::to_string(book.page) + " of " + std::to_string(book.pages), footer);
  return area;
}

// Columns are measured first, over headings, units and cells, and drawn afterwards. Spare width
// goes to the first column only when the table already fills more than 60 % of the room: in 500
// points a table of 350 is widened, one of 250 stays narrow.
double DrawTable(Canvas& canvas, const TextMeasure& measure, PagePoint at, double width,
                 const std::vector<TableColumn>& columns,
                 const std::vector<std::vector<std::string>>& rows, double size) {
  // Without this, widths.front() below could be reached on an empty vector.
  if (columns.empty()) return at.y;
  constexpr double kPad = 6;
  // The widths at `size`, scaled down together when the table is too wide.
  auto widths_at = [&](double s) {
    std::vector<double> widths;
    const TextStyle head = BookText(s, true), cell = BookText(s);
    for (size_t c = 0; c < columns.size(); ++c) {
      double w = std::max(measure.Measure(columns[c].heading, head).width,
                          measure.Measure(columns[c].unit, cell).width);
      for (const auto& row : rows) {
        if (c < row.size()) w = std::max(w, measure.Measure(row[c], cell).width);
      }
      widths.push_back(w + 2 * kPad);
    }
    return widths;
  };
  std::vector<double> widths = widths_at(size);
  double total = 0;
  for (double w : widths) total += w;
  if (total > width) {
    // A table 400 wide at size 9 in a room of 300 is set at 6.75, but never below 5.5. The widths
    // are measured afresh because the padding does not shrink with the text.
    size = std::max(5.5, size * width / total);
    widths = widths_at(size);
    total = 0;
    for (double& w : widths) total += w;
  }
  // The first column takes what is left, up to the width given.
  if (total < width && total > width * 0.6) widths.front() += width - total;
  const TextStyle head = BookText(size, true), cell = BookText(size);
  TextStyle unit = BookText(size);
  unit.colour = BookGrey();
  const double line = size * 1.35;
  const bool units = std::any_of(columns.begin(), columns.end(),
                                 [](const TableColumn& c) { return !c.unit.empty(); });
  double y = at.y;
  LineStyle rule;
  rule.colour = Colour::Hex(0x404040);
  rule.width = 0.8;
  LineStyle thin = rule;
  thin.colour = Colour::Hex(0xc8c8c8);
  thin.width = 0.4;
  double table_width = 0;
  for (double w : widths) table_width += w;
  auto across = [&](double ry, const LineStyle& style) {
    const PagePoint points[] = {{at.x, ry}, {at.x + table_width, ry}};
    canvas.Polyline(points, style);
  };
  across(y, rule);
  y += 3;
  double x = at.x;
  for (size_t c = 0; c < columns.size(); ++c) {
    TextStyle h = head, u = unit;
    double tx = x + kPad;
    if (columns[c].number) {
      h.halign = u.halign = HAlign::kRight;
      tx = x + widths[c] - kPad;
    }
    canvas.Text({tx, y}, columns[c].heading, h);
    if (units) canvas.Text({tx, y + line}, columns[c].unit, u);
    x += widths[c];
  }
  y += line * (units ? 2 : 1) + 2;
  across(y, rule);
  y += 3;
  for (size_t r = 0; r < rows.size(); ++r) {
    x = at.x;
    for (size_t c = 0; c < columns.size(); ++c) {
      TextStyle t = cell;
      double tx = x + kPad;
      if (columns[c].number) {
        t.halign = HAlign::kRight;
        tx = x + widths[c] - kPad;
      }
      // A row shorter than the columns leaves its last cells blank; x still moves on.
      if (c < rows[r].size()) canvas.Text({tx, y}, rows[r][c], t);
      x += widths[c];
    }
    y += line;
    // Thin rules part the rows, and the strong one closes the table after the last.
    across(y - 1, r + 1 < rows.size() ? thin : rule);
    y += 2;
  }
  return y;
}
