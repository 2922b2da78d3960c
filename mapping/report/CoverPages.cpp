// The cover and the summary page of a map book.
#include <algorithm>
#include <cmath>

#include "common/ProgramName.h"
#include "mapping/report/Book.h"

namespace {

constexpr Colour kAccent = Colour::Hex(0x08306b);

// "feet (ft)" for a depth unit.
std::string UnitWords(const std::string& unit) {
  if (unit == "ft") return "feet (ft)";
  if (unit == "m") return "metres (m)";
  return unit.empty() ? "not known (model units)" : unit;
}

// The name decides: without one the id is not shown either.
std::string SystemText(const MapSystem& system) {
  if (system.name.empty()) return "none given";
  return system.name + (system.id.empty() ? "" : " (" + system.id + ")");
}

// Label and value rows, the labels in a column of their own; returns the y
// below them.
double DrawFacts(Canvas& canvas, const TextMeasure& measure, PagePoint at, double width,
                 const std::vector<std::pair<std::string, std::string>>& facts) {
  const TextStyle label = [] {
    TextStyle style = BookText(9.5, true);
    style.colour = BookGrey();
    return style;
  }();
  const TextStyle value = BookText(9.5);
  double label_width = 0;
  for (const auto& [name, text] : facts) {
    label_width = std::max(label_width, measure.Measure(name, label).width);
  }
  // The gap between the widest label and the values.
  label_width += 12;
  double y = at.y;
  for (const auto& [name, text] : facts) {
    canvas.Text({at.x, y}, name, label);
    // The next row starts below the wrapped value, of three lines at most, so a long folder path
    // pushes the later facts down instead of running into them.
    y = DrawWrapped(canvas, measure, {at.x + label_width, y}, text, value, width - label_width, 3,
                    1.25) +
        4;
  }
  return y;
}

// The area the sheets show, small: the shaded terrain, the floodplain of
// the rarest flood, the reaches; at the top of `room`.
void DrawStudyArea(Canvas& canvas, Book& book, const PageRect& room) {
  const MapBox& box = book.view.box;
  // Too low a room gets no map at all, not even its heading. The width test also guards the
  // division below, and written this way it turns away a NaN.
  if (room.height < 80 || !(box.Width() > 0)) return;
  canvas.Text({room.x, room.y}, "Study area", BookText(11, true));
  const double top = room.y + 18;
  // Fits the box to the room and keeps its proportions. A box of 2000 by 1000 in a room 300 wide
  // becomes 300 by 150; if only 100 points are left below the heading, it becomes 200 by 100.
  double width = room.width, height = width * box.Height() / box.Width();
  if (height > room.Bottom() - top) {
    height = room.Bottom() - top;
    width = height * box.Width() / box.Height();
  }
  const MapView view{box, {room.x, top, width, height}};
  // Floodplains and reaches may run past the box, so they are clipped to the frame. The clip is
  // taken off before the frame is drawn, which keeps the outer half of its line.
  canvas.PushClip(view.frame);
  if (book.relief.width > 0) {
    canvas.SharedImage("relief", book.relief, view.frame);
  } else {
    canvas.Rectangle(view.frame, Fill::Solid(Colour::Hex(0xf4f4f0)));
  }
  LineStyle edge;
  edge.colour = kAccent;
  edge.width = 0.6;
  if (book.floodplains && !book.profiles.empty()) {
    // The last profile is taken as the rarest flood, so this relies on the order of `profiles`.
    const StudyProfile& rarest = book.profiles.back();
    for (const MapFeature& f : book.floodplains->features) {
      // Either field is enough: a feature is skipped only when its depth file differs and its
      // profile field does not name the profile.
      if (f.Field("depth_file") != rarest.depth_file &&
          !NamesProfile(f.Field("profile_id"), rarest)) {
        continue;
      }
      std::vector<std::vector<PagePoint>> rings;
      for (const std::vector<XY>& ring : f.parts) rings.push_back(view.OnPage(ring, 0.5));
      // The fill is partly transparent, so the relief stays visible beneath it.
      canvas.Polygon(rings, Fill::Solid(Colour::Hex(0x4292c6, 0.55)), &edge);
    }
  }
  LineStyle reach;
  reach.colour = Colour::Hex(0x1a1a1a);
  reach.width = 0.7;
  for (const ModelLine& line : book.center_lines)
    canvas.Polyline(view.OnPage(line.points, 0.5), reach);
  canvas.PopClip();
  LineStyle frame;
  frame.colour = Colour::Hex(0x404040);
  frame.width = 0.6;
  // An opacity of 0 leaves the map uncovered; only the outline shows.
  canvas.Rectangle(view.frame, Fill::Solid(Colour::Hex(0xffffff, 0)), &frame);
  if (!book.profiles.empty() && book.floodplains) {
    TextStyle note = BookText(7.5);
    note.colour = BookGrey();
    canvas.Text({room.x, view.frame.Bottom() + 4},
                "Shaded: the floodplain of " + book.profiles.back().label, note);
  }
}

// What the cover says of the run, label and value.
std::vector<std::pair<std::string, std::string>> FactsOf(const Book& book) {
  // These three rows are there on every cover; most of the later ones depend on what the folder
  // told. An about line that is missing comes back empty from About and its row is left out, not
  // shown blank.
  std::vector<std::pair<std::string, std::string>> facts = {
      {"Study", book.study},
      {"Folder", book.request.folder},
      {"Date of the run", book.date.empty() ? "not known" : book.date},
  };
  if (const std::string model = book.About("export"); !model.empty()) {
    facts.push_back({"Model", model});
  }
  if (const std::string terrain = book.About("terrain model"); !terrain.empty()) {
    facts.push_back({"Terrain model", terrain});
  }
  // A factor of "1" is not worth a row. The comparison is by text, so "1.0" would still be shown.
  if (const std::string z = book.About("z-factor"); !z.empty() && z != "1") {
    facts.push_back({"Z-factor", z});
  }
  if (const std::string layers = book.About("model layers"); !layers.empty()) {
    facts.push_back({"Model layers", layers});
  }
  facts.push_back({"Coordinate system", SystemText(book.system)});
  if (!book.system.unit.empty()) facts.push_back({"Map units", book.system.unit});
  facts.push_back({"Depths, elevations", UnitWords(book.depth_unit)});
  if (!book.depth_unit.empty()) {
    // For "ft" this reads "ft², ft³"; with no known unit the row is dropped.
    facts.push_back({"Areas, volumes", book.depth_unit + "\u00b2, " + book.depth_unit + "\u00b3"});
  }
  if (!book.hazard.empty()) facts.push_back({"Hazard classes", book.hazard});
  facts.push_back({"Made by", ProgramName() + " from the folder's outputs"});
  return facts;
}

}  // namespace

// The title is wrapped first and everything else hangs from the y it returns. Below it are two
// columns, the facts on the left, and on the right the profiles' table with the study area in
// whatever height the table leaves.
void DrawCover(Canvas& canvas, Book& book) {
  const PageRect area = StartPage(canvas, book, "Cover", 0);
  canvas.Rectangle({area.x, area.y, area.width, 5}, Fill::Solid(kAccent));
  double y = area.y + 34;
  y = DrawWrapped(canvas, book.measure, {area.x, y}, book.title, BookText(26, true), area.width, 3,
                  1.15);
  TextStyle kind = BookText(13);
  kind.colour = BookGrey();
  canvas.Text({area.x, y + 4}, "Flood map book", kind);
  y += 40;

  // Two equal columns with 30 points between them: an area 530 wide gives 250 each.
  const double column = (area.width - 30) / 2;
  DrawFacts(canvas, book.measure, {area.x, y}, column, FactsOf(book));

  // The profiles, with their chances and the extent of their floods.
  const double right = area.x + column + 30;
  canvas.Text({right, y}, "Profiles mapped", BookText(11, true));
  std::vector<TableColumn> columns = {{"Profile", ""}, {"ID", ""}};
  // One profile with a chance is enough for the column; the others then show a dash. The same flag
  // governs heading and cells, which keeps them in step.
  const bool chances = std::any_of(book.profiles.begin(), book.profiles.end(),
                                   [](const StudyProfile& p) { return !p.chance.empty(); });
  if (chances) columns.push_back({"Annual chance", "%", true});
  // Takes the first summary column whose name starts with "area_", so the order of the columns in
  // the summary decides which area the cover shows. With none, the column is left out.
  const std::string area_column = [&] {
    for (const std::string& name : book.summary.columns) {
      if (name.starts_with("area_")) return name;
    }
    return std::string();
  }();
  if (!area_column.empty()) columns.push_back({"Flooded area", UnitOfColumn(area_column), true});
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < book.profiles.size(); ++i) {
    const StudyProfile& p = book.profiles[i];
    std::vector<std::string> row = {p.label, p.id};
    if (chances) row.push_back(p.chance.empty() ? "\u2013" : p.chance);
    // The profile's index is used as the row of the summary, so both lists have to be in the same
    // order.
    if (!area_column.empty()) row.push_back(ShownNumber(book.summary.Cell(i, area_column), 0));
    rows.push_back(std::move(row));
  }
  const double below = DrawTable(canvas, book.measure, {right, y + 20}, column, columns, rows, 9.5);
  // With many profiles little height is left, or even a negative one; DrawStudyArea then draws
  // nothing.
  DrawStudyArea(canvas, book, {right, below + 24, column, area.Bottom() - below - 24});
  canvas.EndPage();
}

void DrawSummaryPage(Canvas& canvas, Book& book) {
  const PageRect area = StartPage(canvas, book, "Summary", 0);
  double y = area.y;
  canvas.Text({area.x, y}, "Summary of the flood maps", BookText(15, true));
  y += 26;
  // Builds the headings and the cells of one table, the general one or the one by hazard class.
  // Both walk the same ShownColumns list, so each cell falls under its own heading.
  auto table_of = [&](bool hazard) {
    std::vector<TableColumn> columns = {{"Profile", ""}};
    for (const ShownColumn& c : ShownColumns(book.summary, hazard)) {
      // Percentages are right-aligned as numbers even where their count of decimals is negative.
      columns.push_back({c.heading, c.unit, c.decimals >= 0 || c.unit == "%"});
    }
    std::vector<std::vector<std::string>> rows;
    for (size_t r = 0; r < book.summary.rows.size(); ++r) {
      // Rows are matched to profiles by position; a row beyond the last profile falls back on its
      // own first cell.
      std::vector<std::string> row = {r < book.profiles.size() ? book.profiles[r].label
                                                               : book.summary.rows[r][0]};
      for (const ShownColumn& c : ShownColumns(book.summary, hazard)) {
        const std::string& text = book.summary.rows[r][c.index];
        row.push_back(text.empty() ? "\u2013" : ShownNumber(text, c.decimals));
      }
      rows.push_back(std::move(row));
    }
    return std::pair{columns, rows};
  };
  if (book.summary.rows.empty()) {
    canvas.Text({area.x, y}, "The folder holds no summary.csv.", BookText(9.5));
    y += 20;
  } else {
    const auto [columns, rows] = table_of(false);
    y = DrawTable(canvas, book.measure, {area.x, y}, area.width, columns, rows) + 8;
    TextStyle note = BookText(8);
    note.colour = BookGrey();
    y = DrawWrapped(canvas, book.measure, {area.x, y},
                    "Areas and volumes of the wet cells of each depth grid; DEM coverage: the "
                    "share of the flood's footprint with ground in the terrain model (complete "
                    "from 99 %). A dash: not known.",
                    note, area.width, 3) +
        10;
    // Without hazard columns the heading would stand over a table of profile names alone, so both
    // are left out.
    if (!ShownColumns(book.summary, true).empty()) {
      canvas.Text({area.x, y},
                  "Flooded area by hazard class" +
                      (book.hazard.empty() ? std::string() : ", " + book.hazard),
                  BookText(11, true));
      y += 18;
      const auto [hazard_columns, hazard_rows] = table_of(true);
      y = DrawTable(canvas, book.measure, {area.x, y}, area.width, hazard_columns, hazard_rows) +
          14;
    }
  }

  canvas.EndPage();
}

namespace {

constexpr double kContentsLine = 12.5;
constexpr double kContentsTop = 22;

// The same rectangle that StartPage returns, worked out without starting a page so that the
// capacity can be asked for beforehand. The two formulas have to change together.
PageRect ContentsArea(const Book& book) {
  return {kPageMargin, kPageMargin, book.paper.width - 2 * kPageMargin,
          book.paper.height - 2 * kPageMargin - kFooter};
}

int LinesPerColumn(const Book& book) {
  // At least one line, since the count is a divisor below and the step of the page loop. On paper
  // 842 points high, (770 - 22) / 12.5 gives 59 lines, so 118 entries a page.
  return std::max(1, static_cast<int>((ContentsArea(book).height - kContentsTop) / kContentsLine));
}

}  // namespace

int ContentsPerPage(const Book& book) { return 2 * LinesPerColumn(book); }

// Prints the entries with the page numbers they already carry, so `contents` has to be filled in
// before this runs.
void DrawContentsPages(Canvas& canvas, Book& book) {
  const int per_column = LinesPerColumn(book), per_page = ContentsPerPage(book);
  const size_t entries = book.contents.size();
  // Runs once even with no entries, so the book still gets a contents page with its heading.
  for (size_t first = 0; first < std::max<size_t>(entries, 1); first += per_page) {
    const PageRect area = StartPage(canvas, book, first == 0 ? "Contents" : "", 0);
    canvas.Text({area.x, area.y}, first == 0 ? "Contents" : "Contents (continued)",
                BookText(15, true));
    const double top = area.y + kContentsTop + 8;
    const double column_width = (area.width - 30) / 2;
    for (size_t i = first; i < std::min(entries, first + per_page); ++i) {
      const BookEntry& entry = book.contents[i];
      const int k = static_cast<int>(i - first);
      // Fills the left column before the right: with 59 lines a column, entry 58 is the last on
      // the left and entry 59 the first on the right.
      const double left = area.x + (k / per_column) * (column_width + 30);
      const double ty = top + (k % per_column) * kContentsLine;
      TextStyle text = BookText(9, entry.level == 0);
      // Keeps 40 points free for the page number, and takes off the indent so that a sheet's title
      // ends where a part's does.
      text.max_width = column_width - 40 - 12 * entry.level;
      canvas.Text({left + 12 * entry.level, ty}, entry.title, text);
      canvas.Text({left + column_width, ty}, std::to_string(entry.page),
                  BookText(9, false, HAlign::kRight));
    }
    canvas.EndPage();
  }
}
