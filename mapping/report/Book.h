// The parts of a map book that its pages share, inside the report stage:
// what was read of the folder (the study, its profiles, the summary, the
// grids' system, the layers), the map's view and shaded relief, the page
// furniture (header, footer, page numbers) and the few text and table
// helpers every page uses. The pages are drawn by CoverPages.cpp (cover,
// summary), MapSheet.cpp (the map sheets) and MapBook.cpp (the order,
// the plots, the contents).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/flood/ReportRequest.h"
#include "mapping/render/Canvas.h"
#include "mapping/report/ReportBackend.h"
#include "mapping/report/SummaryTable.h"

class Warnings;

// A profile of the study, as summary.csv and the files name it.
struct StudyProfile {
  std::string stem;  // of its files' names ("PF_1")
  std::string id;    // "P001"
  std::string alias, description;
  std::string label;       // "PF 1 (P001)"
  std::string depth_file;  // "depth_PF_1.tif"
  std::string chance;      // its percent annual chance as written; empty: none
};

// A page of the book, for the contents and the bookmarks.
struct BookEntry {
  std::string title;
  int page = 0;
  int level = 0;  // 0: a part; 1: a sheet in it
};

// Where a sheet's map and panel go: the panel beside the map or below it,
// whichever shows `wanted` at the larger scale.
struct SheetLayout {
  bool below = false;
  PageRect frame, panel;
};

struct Book {
  Book(const ReportRequest& r, ReportBackend& b, Warnings& w, const TextMeasure& m, PageSize p)
      : request(r), backend(b), warnings(w), measure(m), paper(p) {}

  const ReportRequest& request;
  ReportBackend& backend;
  Warnings& warnings;
  const TextMeasure& measure;
  PageSize paper;

  std::string title;   // the report's
  std::string study;   // the export's title, else the folder's name
  std::string date;    // of the run
  std::string source;  // "river.sdf on dem.tif"
  SummaryTable summary;
  std::vector<StudyProfile> profiles;
  MapSystem system;        // of the grids
  std::string depth_unit;  // "ft", "m"; empty: not known
  std::string hazard;      // the hazard scheme's title; empty: none

  // The maps: every sheet shows `view` (its frame that of a sheet), the
  // relief under the grids (empty: none), and the layers found.
  SheetLayout layout;
  MapView view;  // in layout.frame
  RgbaImage relief;
  int cols = 0, rows = 0;  // of the grids' images
  std::optional<MapLayer> floodplains, zones, wse_lines;
  std::vector<ModelLine> cut_lines, center_lines;

  int page = 0, pages = 0;
  std::vector<BookEntry> contents;
  // A part's bookmark (level 0) for the next page started, before its own.
  std::string part;

  // The about line "KEY: VALUE"'s VALUE; empty: none.
  std::string About(const std::string& key) const;
  // The profile of a file stem; null: none.
  const StudyProfile* ProfileOfStem(const std::string& stem) const;
};

// Whether `name` (a layer's profile field) names `profile`: its ID, alias,
// description, label or stem, blanks aside.
bool NamesProfile(const std::string& name, const StudyProfile& profile);

// Page geometry, in points.
inline constexpr double kPageMargin = 28;
inline constexpr double kFooter = 16;

// The text styles of the book.
TextStyle BookText(double size, bool bold = false, HAlign halign = HAlign::kLeft,
                   VAlign valign = VAlign::kTop);
Colour BookGrey();

// `text` in at most `max_lines` lines of `width` points in `style`.
std::vector<std::string> WrapLines(const TextMeasure& measure, std::string_view text,
                                   const TextStyle& style, double width, int max_lines);
// Draws `text` wrapped from `at` down; returns the y below it.
double DrawWrapped(Canvas& canvas, const TextMeasure& measure, PagePoint at, std::string_view text,
                   const TextStyle& style, double width, int max_lines, double leading = 1.2);

// Starts the next page: its footer (the report's title, the page's number
// of all) and, at `level`, its bookmark when `bookmark` is not empty.
// Returns the page's area inside the margins and above the footer.
PageRect StartPage(Canvas& canvas, Book& book, const std::string& bookmark, int level);

// A table: a heading per column (its unit on a second line), then the
// rows; numbers right-aligned. Set in `size` points, smaller when it would
// be wider than `width`. Returns the y below it.
struct TableColumn {
  std::string heading, unit;
  bool number = false;
};
double DrawTable(Canvas& canvas, const TextMeasure& measure, PagePoint at, double width,
                 const std::vector<TableColumn>& columns,
                 const std::vector<std::vector<std::string>>& rows, double size = 9);

// The cover, the summary page and the contents (CoverPages.cpp).
void DrawCover(Canvas& canvas, Book& book);
void DrawSummaryPage(Canvas& canvas, Book& book);
// The contents, in two columns, on as many pages as they need: that many
// entries a page.
int ContentsPerPage(const Book& book);
void DrawContentsPages(Canvas& canvas, Book& book);

// A map sheet (MapSheet.cpp).
struct SheetPlan {
  enum class Kind { kGrid, kFloodplains, kZones };
  Kind kind = Kind::kGrid;
  const ProjectFile* file = nullptr;      // kGrid
  MapGrid grid;                           // kGrid: what its file says
  const StudyProfile* profile = nullptr;  // a profile's grid
  std::string title;                      // "Water depth"
  std::string subtitle;                   // "PF 1 (P001), 10 % annual chance"
  std::string detail;                     // "AIDR 7-3 combined hazard curves (H1-H6)"
};
SheetLayout LayOutSheet(const PageRect& area, const MapBox& wanted);

// What the legend of a grid shows: a ramp from `low` to `high`, or classes.
struct GridLegend {
  std::string heading;
  const ColourRamp* ramp = nullptr;
  double low = 0, high = 0;
  std::vector<GridClass> classes;
};
// A sheet's grid read onto the map and coloured, with its legend (nothing
// for a sheet without a grid). Reading it is most of a sheet's time and
// touches nothing but `book`'s read-only parts and its backend, so sheets'
// grids are read on several threads while the pages are drawn in order.
struct SheetGrid {
  RgbaImage image;
  GridLegend legend;
};
SheetGrid ReadSheetGrid(const Book& book, const SheetPlan& sheet);
void DrawSheet(Canvas& canvas, Book& book, const SheetPlan& sheet, const SheetGrid& grid);
