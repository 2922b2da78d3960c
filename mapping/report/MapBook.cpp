/*
 * Plans and draws the pages of the map book. WriteReport has Prepare fill a Book with the
 * profiles, layers, common view and shaded relief, then PlanSheets decides which map sheets there
 * are. The contents are numbered from that plan before a page is drawn, so the drawing calls must
 * produce the same pages in the same order. Every map sheet shares the one view and raster size
 * chosen in Prepare. Sheet grids are read on several threads, while drawing on the canvas stays
 * serial.
 */
#include "mapping/report/MapBook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/Warnings.h"
#include "mapping/core/WorkerPool.h"
#include "mapping/flood/ProductTable.h"
#include "mapping/input/ExportInput.h"
#include "mapping/preview/ShadedRelief.h"
#include "mapping/report/Book.h"
#include "mapping/report/ReportBackend.h"

namespace fs = std::filesystem;

namespace {

// The length of a degree along the equator, about 40,075 km / 360; a degree of longitude shrinks
// from it with the cosine of the latitude.
constexpr double kMetresPerDegree = 111320;

std::string BaseName(const std::string& path) {
  if (path == "-") return kStandardInputName;
  if (path.empty()) return path;
  const std::string name = fs::path(path).filename().string();
  // A path that ends in a slash has an empty file name, so "grids/" is returned whole rather than
  // as nothing.
  return name.empty() ? path : name;
}

std::string Capitalised(std::string text) {
  // Changes ASCII letters only: a first byte that is a digit or part of a UTF-8 sequence is left
  // as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
  return text;
}

// The profiles as summary.csv lists them; without it, one per depth grid.
std::vector<StudyProfile> ProfilesOf(const SummaryTable& summary,
                                     const std::vector<ProjectFile>& files) {
  std::vector<StudyProfile> profiles;
  for (size_t r = 0; r < summary.rows.size(); ++r) {
    StudyProfile p;
    p.id = summary.Cell(r, "profile_id");
    p.alias = summary.Cell(r, "alias");
    p.description = summary.Cell(r, "description");
    p.depth_file = summary.Cell(r, "depth_file");
    // The stem of the depth grid is what FileOf later matches to find the profile's other grids.
    ProductOfFile(p.depth_file, &p.stem);
    // The description is preferred to the alias: "PF 1" with the id "P001" becomes "PF 1 (P001)",
    // and without an id the name stands alone.
    const std::string& name = p.description.empty() ? p.alias : p.description;
    p.label = p.id.empty() ? name : name + " (" + p.id + ")";
    p.chance = summary.Cell(r, "annual_chance_pct");
    profiles.push_back(std::move(p));
  }
  if (!profiles.empty()) return profiles;
  for (const ProjectFile& file : files) {
    if (file.role != Product::kDepth) continue;
    StudyProfile p;
    // The stem is all that is known of the profile here; the chance stays empty, and the sheet's
    // subtitle then leaves it out.
    p.stem = p.label = p.description = file.stem;
    p.depth_file = file.file;
    profiles.push_back(std::move(p));
  }
  return profiles;
}

// The result points into request.files, so that list must not change while a sheet holds it. Grids
// of the whole run are looked up with an empty stem.
const ProjectFile* FileOf(const ReportRequest& request, Product role, const std::string& stem) {
  for (const ProjectFile& file : request.files) {
    if (file.role == role && file.stem == stem) return &file;
  }
  return nullptr;
}

// A row whose role says it is the terrain's shaded relief, when the product
// table has one.
std::optional<Product> ReliefProduct() {
  for (const ProductRow& row : ProductTable()) {
    const std::string role = row.role;
    if (role.find("hillshade") != std::string::npos ||
        role.find("shaded relief") != std::string::npos) {
      // The first such row in the table's order wins.
      return row.product;
    }
  }
  return std::nullopt;
}

// The sheets: per profile its grids in the table's order, then the run's.
std::vector<SheetPlan> PlanSheets(Book& book) {
  std::vector<SheetPlan> sheets;
  // A sheet keeps the addresses of its file and profile, so request.files and book.profiles must
  // stay as they are until the sheets are drawn.
  auto add = [&](const ProjectFile& file, const StudyProfile* profile, std::string subtitle) {
    SheetPlan sheet;
    sheet.file = &file;
    sheet.profile = profile;
    sheet.grid = book.backend.ReadGrid(file.path, file.file);
    // "flood hazard, AIDR ...: PF 1 (P001)": the title "Flood hazard", what
    // follows the comma in a line of its own.
    std::string what = sheet.grid.description;
    // The label is cut off first, so that a comma inside a profile's name is not taken for the
    // start of the detail.
    if (const size_t colon = what.find(": "); colon != std::string::npos) what.resize(colon);
    if (const size_t comma = what.find(", "); comma != std::string::npos) {
      sheet.detail = Capitalised(what.substr(comma + 2));
      what.resize(comma);
    }
    // A grid without a usable description takes its title from the product table's layer name.
    sheet.title = Capitalised(what.empty() ? RowOf(file.role).style.layer : what);
    sheet.subtitle = std::move(subtitle);
    sheets.push_back(std::move(sheet));
  };
  for (const StudyProfile& profile : book.profiles) {
    for (const ProductRow& row : ProductTable()) {
      if (!row.sheet || !row.per_profile) continue;
      // A profile that lacks a grid just has no sheet for it. With depth and velocity rows, two
      // profiles give depth and velocity of the first, then both of the second.
      if (const ProjectFile* file = FileOf(book.request, row.product, profile.stem)) {
        add(*file, &profile,
            profile.label +
                (profile.chance.empty() ? "" : ", " + profile.chance + " % annual chance"));
      }
    }
  }
  for (const ProductRow& row : ProductTable()) {
    if (!row.sheet || row.per_profile) continue;
    if (const ProjectFile* file = FileOf(book.request, row.product, "")) {
      const std::string chances = book.About("annual chances");
      add(*file, nullptr, chances.empty() ? "" : "From the profiles' annual chances: " + chances);
    }
  }
  if (book.floodplains && !book.floodplains->features.empty()) {
    SheetPlan sheet;
    sheet.kind = SheetPlan::Kind::kFloodplains;
    sheet.title = "Floodplains";
    sheet.subtitle = "Every profile mapped, the rarest flood below";
    sheets.push_back(std::move(sheet));
  }
  if (book.zones && !book.zones->features.empty()) {
    SheetPlan sheet;
    sheet.kind = SheetPlan::Kind::kZones;
    sheet.title = "Flood zones";
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// The folder's floodplains, flood zones and water-surface lines, in the
// grids' system.
void ReadFolderLayers(Book& book) {
  for (const ProjectFile& file : book.request.files) {
    if (file.role != Product::kFloodplain && file.role != Product::kMergedFloodplains) continue;
    const std::string layer = file.role == Product::kFloodplain ? "floodplain" : "floodplains";
    const std::string& onto = book.system.wkt;
    book.floodplains = book.backend.ReadLayer(file.path, file.file, layer, onto);
    std::optional<MapLayer> zones =
        book.backend.ReadLayer(file.path, file.file, "flood_zones", onto);
    // A layer of the wrong geometry is ignored: zones must be polygons, and the water-surface
    // lines below must not be.
    if (zones && zones->polygons) book.zones = std::move(zones);
    std::optional<MapLayer> lines = book.backend.ReadLayer(file.path, file.file, "wse_lines", onto);
    if (lines && !lines->polygons) book.wse_lines = std::move(lines);
    // Only the first file with either role is read, even when it yields no layer.
    break;
  }
}

std::vector<ModelLine> LinesOfLayer(const MapLayer& layer, const std::string& label_field,
                                    const std::string& second) {
  std::vector<ModelLine> lines;
  for (const MapFeature& feature : layer.features) {
    std::string label = feature.Field(label_field);
    if (!second.empty()) label += " / " + feature.Field(second);
    // Each part becomes a line of its own with the same label: a reach in two parts gives two
    // lines, both "stream / reach".
    for (const std::vector<XY>& part : feature.parts) lines.push_back({part, label});
  }
  return lines;
}

// The cut lines and reaches: from the model's GeoPackage when given (onto
// the grids' system), else as the request has them; lines in the export's
// coordinates that do not meet the maps are left out with a warning.
void ChooseModelLines(Book& book, const MapBox& grids) {
  const ReportRequest& request = book.request;
  if (!request.layers.empty()) {
    try {
      const std::string& onto = book.system.wkt;
      const std::optional<MapLayer> cuts =
          book.backend.ReadLayer(request.layers, request.layers, "cross_sections", onto);
      const std::optional<MapLayer> reaches =
          book.backend.ReadLayer(request.layers, request.layers, "reaches", onto);
      if (cuts) book.cut_lines = LinesOfLayer(*cuts, "station_text", "");
      if (reaches) book.center_lines = LinesOfLayer(*reaches, "stream", "reach");
      // One of the two layers is enough. With cross_sections alone the reaches stay empty; the
      // export's are not mixed in.
      if (cuts || reaches) return;
      book.warnings.Add(request.layers, 0,
                        "has no layer cross_sections or reaches: the maps show the export's");
    } catch (const MapError& error) {
      book.warnings.Add(request.layers, 0,
                        std::string(error.what()) + ": the maps show the export's cut lines");
    }
  }
  // Reached without a GeoPackage, when it has neither layer, and after a failed read.
  book.cut_lines = request.lines.cut_lines;
  book.center_lines = request.lines.center_lines;
  // Lines marked as placed are taken as they are, and without an extent there is nothing to
  // compare them with.
  if (request.lines.placed || grids.empty) return;
  MapBox lines;
  for (const auto* set : {&book.cut_lines, &book.center_lines}) {
    for (const ModelLine& line : *set) {
      for (const XY& p : line.points) lines.Add(p);
    }
  }
  // The test compares the box of all lines together with the maps, so the whole set is kept or
  // dropped: one line within the maps is enough to keep the rest.
  if (!lines.empty && !lines.Overlaps(grids)) {
    book.warnings.Add(request.name, 0,
                      "the export's cut lines and reaches do not lie on the maps (another "
                      "coordinate system?): they are left out; give --layers with the model's "
                      "GeoPackage to draw them");
    book.cut_lines.clear();
    book.center_lines.clear();
  }
}

// The area every sheet shows: the floodplains, zones and cut lines, else
// the first grid's extent.
MapBox WantedArea(const Book& book, const MapBox& grid) {
  // The centre lines of the reaches are not counted, so a long reach does not widen the view.
  MapBox box;
  for (const auto* layer : {&book.floodplains, &book.zones}) {
    if (!*layer) continue;
    for (const MapFeature& f : (*layer)->features) box.AddBox(BoxOf(f.parts));
  }
  for (const ModelLine& line : book.cut_lines) {
    for (const XY& p : line.points) box.Add(p);
  }
  return box.empty ? grid : box;
}

// The shaded relief under every sheet: the folder's own shaded relief when
// it has one, else the terrain model's shading at the sheets' resolution.
void ShadeTerrain(Book& book) {
  const ReportRequest& request = book.request;
  std::vector<float> light;
  try {
    const std::optional<Product> relief = ReliefProduct();
    const ProjectFile* file = relief ? FileOf(request, *relief, "") : nullptr;
    if (file) {
      // The values are read at the size of the view, which is why the view, columns and rows must
      // be set before this runs.
      light = book.backend.ReadValues(file->path, file->file, book.view.box, book.cols, book.rows,
                                      false);
      // Zero means no value and becomes NaN; the rest scale to a share of full light, 128 to about
      // 0.5.
      for (float& v : light) v = v > 0 ? v / 255 : NAN;
    } else if (!request.terrain.empty()) {
      const std::vector<float> ground = book.backend.ReadValues(
          request.terrain, request.terrain, book.view.box, book.cols, book.rows, false);
      double z = 1;
      if (const std::string factor = book.About("z-factor"); !factor.empty()) {
        z = std::strtod(factor.c_str(), nullptr);
        // Text that is not a number parses as 0, and the negated test also catches NaN; both leave
        // the elevations unscaled.
        if (!(z > 0)) z = 1;
      }
      std::vector<double> elevations(ground.begin(), ground.end());
      // Brings heights to the unit of the horizontal distances: with a factor of 0.3048, a height
      // of 100 becomes 30.48.
      for (double& e : elevations) e *= z;
      double dx = book.view.box.Width() / book.cols, dy = book.view.box.Height() / book.rows;
      // Slopes need the cell size in metres, but this box is in degrees. The latitude at the
      // middle of the view serves all of it: at 60 degrees the cosine is 0.5, so a degree of
      // longitude counts as 55,660 m.
      if (book.system.geographic) {
        const double lat =
            (book.view.box.min_y + book.view.box.max_y) / 2 * 3.14159265358979323846 / 180;
        dx *= kMetresPerDegree * std::cos(lat);
        dy *= kMetresPerDegree;
      }
      light = ShadeRelief(elevations, book.cols, book.rows, dx, dy);
    }
  } catch (const MapError& error) {
    // A terrain that cannot be read costs the maps their shading, not the report.
    book.warnings.Add(request.name, 0,
                      std::string(error.what()) + ": the maps are drawn without shaded relief");
    light.clear();
  }
  if (light.empty()) return;
  // Four bytes a pixel, all set to 255; the loop writes only the three colours, so the fourth byte
  // stays at 255. The light must hold exactly columns times rows values, as its index also
  // addresses the pixels.
  book.relief = {book.cols, book.rows,
                 std::vector<uint8_t>(static_cast<size_t>(book.cols) * book.rows * 4, 255)};
  for (size_t i = 0; i < light.size(); ++i) {
    const Rgb c = ReliefColour(light[i]);
    uint8_t* p = &book.relief.pixels[i * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
}

// Reads what the pages need: the profiles, the grids' system, the layers,
// the view and its relief.
void Prepare(Book& book) {
  // The order of the steps matters: the grids' system comes before the layers read onto it, the
  // layers and lines before the area they span, and the area before the view, the raster size and
  // the relief.
  const ReportRequest& request = book.request;
  book.summary = ParseSummary(request.summary_csv);
  book.profiles = ProfilesOf(book.summary, request.files);
  // Resolving the path first gives a real name even when the folder was given as ".".
  const std::string folder_name = BaseName(fs::weakly_canonical(request.folder).string());
  book.study = request.plots ? request.plots->context.project_title : "";
  if (book.study.empty()) book.study = folder_name;
  book.title = request.title.empty() ? book.study : request.title;
  book.date = request.date;
  book.hazard = book.About("hazard");
  const std::string model = BaseName(book.About("export"));
  const std::string terrain = BaseName(book.About("terrain model"));
  // The terrain is named only together with a model: "river.sdf on dem.tif", or nothing when the
  // manifest names no export.
  if (!model.empty()) book.source = model + (terrain.empty() ? "" : " on " + terrain);
  for (const std::string& name : book.summary.columns) {
    if (name.starts_with("max_depth_")) {
      const std::string unit = UnitOfColumn(name);
      // The word "units" says nothing of the real unit, so the depth unit stays empty and may
      // still come from the first grid.
      if (unit != "units") book.depth_unit = unit;
    }
  }

  // The first grid that gets a sheet gives the system, the cells and the extent.
  const ProjectFile* first = nullptr;
  for (const ProjectFile& file : request.files) {
    if (RowOf(file.role).sheet) {
      first = &file;
      break;
    }
  }
  // Floodplains or zones alone are not enough, because the system and the cell size come from a
  // grid.
  if (first == nullptr) {
    throw MapError(request.folder, 0,
                   "holds no flood grids to map (depth_*.tif, velocity_*.tif, hazard_*.tif, "
                   "pac.tif, pct30.tif): there is no map book to make");
  }
  const MapGrid grid = book.backend.ReadGrid(first->path, first->file);
  book.system = grid.system;
  // Only a depth grid may supply this; the unit of a velocity or hazard grid is not one of depth.
  if (book.depth_unit.empty() && first->role == Product::kDepth) book.depth_unit = grid.unit;
  ReadFolderLayers(book);
  const MapBox extent = grid.Extent();
  ChooseModelLines(book, extent);

  const PageRect area{kPageMargin, kPageMargin, book.paper.width - 2 * kPageMargin,
                      book.paper.height - 2 * kPageMargin - kFooter};
  const MapBox wanted = WantedArea(book, extent);
  if (wanted.empty) throw MapError(first->file, 0, "has no extent to map");
  book.layout = LayOutSheet(area, wanted);
  book.view = FitView(wanted, book.layout.frame);
  // Pixels at the report's resolution, but no finer than the grid's cells.
  const double pixels = book.view.frame.width / 72 * request.dpi;
  // A frame 720 points wide at 150 dpi has 720 / 72 * 150 = 1500 pixels; a view of 4000 m over
  // cells of 5 m has 800 cells, so 800 columns are used. The tiny floor keeps a zero cell width
  // from dividing by zero.
  const double cells = book.view.box.Width() / std::max(grid.grid.CellWidth(), 1e-12);
  book.cols = std::clamp(static_cast<int>(std::lround(std::min(pixels, cells))), 16, 20000);
  // Rows follow the shape of the frame so that pixels stay square: 800 columns in a frame of 720
  // by 450 points give 500 rows.
  book.rows = std::max(16, static_cast<int>(std::lround(book.cols * book.view.frame.height /
                                                        book.view.frame.width)));
  ShadeTerrain(book);
}

}  // namespace

PageSize ReportPaper(const std::string& name) {
  std::string lower;
  // The cast matters: tolower is undefined for negative values, which a plain char may hold for
  // bytes outside ASCII.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "a4") return kA4.Landscape();
  if (lower == "a3") return kA3.Landscape();
  if (lower == "letter") return kLetter.Landscape();
  throw MapError("--page takes a4, a3 or letter, not '" + name + "'");
}

namespace {

// Sheets whose grids are read ahead of the one being drawn, at most: each
// holds its image (4 bytes a cell of the map), and GDAL's decoding threads
// already work inside each read.
constexpr int kSheetsAhead = 4;

// The map sheets in their order: their grids read on the run's threads, a
// few sheets ahead of the one being drawn (the slots bound the images held).
void DrawSheets(Canvas& canvas, Book& book, const std::vector<SheetPlan>& sheets) {
  const int threads = std::max(1, book.request.threads);
  WorkerPool pool(threads);
  // One slot per thread, up to the limit: two threads give two slots, eight give four.
  std::vector<SheetGrid> slots(static_cast<size_t>(std::min(threads, kSheetsAhead)));
  pool.Run(sheets.size(), slots.size(),
           {WorkerPool::Parallel([&](const WorkerPool::Item& item) {
              // Runs for several sheets at once over the same Book, so nothing here may touch the
              // canvas or change shared state.
              slots[item.slot] = ReadSheetGrid(book, sheets[item.index]);
            }),
            WorkerPool::Serial([&](const WorkerPool::Item& item) {
              DrawSheet(canvas, book, sheets[item.index], slots[item.slot]);
              // Frees the image as soon as its sheet is drawn, instead of holding it until the
              // slot is filled again.
              slots[item.slot] = SheetGrid();
            })});
}

}  // namespace

int WriteReport(const ReportRequest& request, ReportBackend& backend, Warnings& warnings) {
  // Made before the Book, which is given it, and so destroyed after it.
  const std::unique_ptr<TextMeasure> measure = MakeTextMeasure();
  // An unknown paper name throws here, before any grid is read or the output opened.
  Book book{request, backend, warnings, *measure, ReportPaper(request.page)};
  Prepare(book);
  const std::vector<SheetPlan> sheets = PlanSheets(book);
  // An export without cross sections counts as no plots, so the contents and the pages both leave
  // that part out.
  const RiverPlotData* plots =
      request.plots && request.plots->Sections() > 0 ? request.plots : nullptr;

  // The contents, page by page, before anything is drawn: their own pages
  // come after the summary, as many as the entries need.
  int page = 1;
  book.contents.push_back({"Cover", page++, 0});
  book.contents.push_back({"Summary", page++, 0});
  book.contents.push_back({"Contents", page++, 0});
  // Entries from here on lie behind the contents and move when these need more than one page; the
  // three before keep their numbers.
  const size_t first_shifted = book.contents.size();
  // The heading shares the page of its first sheet, so the number is not advanced.
  book.contents.push_back({"Map sheets", page, 0});
  for (const SheetPlan& sheet : sheets) {
    book.contents.push_back(
        {sheet.title + (sheet.profile ? ": " + sheet.profile->label : ""), page++, 1});
  }
  if (plots) {
    book.contents.push_back({"Profiles and cross sections", page, 0});
    for (size_t r = 0; r < plots->reaches.size(); ++r) {
      book.contents.push_back({plots->reaches[r].Name(), page, 1});
      // A reach takes one page of its own and one for each cross section: starting on page 10 with
      // 5 sections, the next reach starts on page 16.
      page += 1 + static_cast<int>(plots->sections[r].size());
    }
  }
  const int per_page = ContentsPerPage(book);
  // Rounds up, less the one contents page already counted: 65 entries at 30 a page need 3 pages,
  // so 2 more, and the first sheet moves from page 4 to 6. The shift changes numbers but adds no
  // entries, so one pass is enough.
  const int more = (static_cast<int>(book.contents.size()) + per_page - 1) / per_page - 1;
  for (size_t i = first_shifted; i < book.contents.size(); ++i) book.contents[i].page += more;
  // The counter stands at the next free page, hence the minus one.
  book.pages = page - 1 + more;

  // Opened only after the planning, so a folder that cannot be mapped fails before any output is
  // begun. The canvas writes through this stream and must be declared after it.
  OutputStream file(request.path, request.name);
  Canvas canvas(CanvasFormat::kPdf, [&file](std::string_view bytes) { file.Write(bytes); },
                {book.title, ProgramName()});
  DrawCover(canvas, book);
  DrawSummaryPage(canvas, book);
  DrawContentsPages(canvas, book);
  // Set before the pages it applies to are started, since they are drawn from the Book.
  book.part = "Map sheets";
  DrawSheets(canvas, book, sheets);
  if (plots) {
    book.part = "Profiles and cross sections";
    DrawPlotPages(
        canvas, *plots, *measure,
        [&book](Canvas& c, const std::string&) { return StartPage(c, book, "", 0); }, 1);
  }
  // A PDF ends with its cross-reference data and trailer, so the canvas must finish while the file
  // is still open.
  canvas.Finish();
  file.Close();
  return book.pages;
}
