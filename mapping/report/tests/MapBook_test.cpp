// The map book over a folder in memory: its pages as the PDF's outline
// names them (one bookmark a page), what is left out with a warning, the
// same bytes twice; and a folder on disk read back through its manifest.
#include "mapping/report/MapBook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <utime.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/ExportInput.h"
#include "mapping/report/FolderReport.h"
#include "mapping/report/ReportBackend.h"
#include "mapping/tests/TestFolder.h"

namespace {

// The value of the test grids outside the flooded strip.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Grids and layers by path, each value a function of the map's point.
class FakeBackend : public ReportBackend {
 public:
  // A grid's description and the function its values are computed from, so a test needs no raster
  // file.
  struct Grid {
    MapGrid grid;
    std::function<double(XY)> value;
  };

  MapGrid ReadGrid(const std::string& path, const std::string& name) override {
    return Found(path, name).grid;
  }
  // Takes the function at the centre of each of the cols x rows cells the box is cut into, row by
  // row from the top. For a box 600 wide in 60 columns the first centre lies 5 from the left edge.
  // The last argument changes nothing here.
  std::vector<float> ReadValues(const std::string& path, const std::string& name, const MapBox& box,
                                int cols, int rows, bool) override {
    const Grid& grid = Found(path, name);
    std::vector<float> values;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        values.push_back(
            static_cast<float>(grid.value({box.min_x + (c + 0.5) * box.Width() / cols,
                                           box.max_y - (r + 0.5) * box.Height() / rows})));
      }
    }
    return values;
  }
  std::optional<MapLayer> ReadLayer(const std::string& path, const std::string&,
                                    const std::string& layer, const std::string& onto) override {
    // Noted before the lookup, so that a layer that is not there still shows as asked for.
    asked.push_back(path + "|" + layer + "|" + onto);
    const auto found = layers.find(path + "|" + layer);
    // A layer that is not there is no error, unlike a grid, for which Found throws.
    if (found == layers.end()) return std::nullopt;
    return found->second;
  }

  std::map<std::string, Grid> grids;
  std::map<std::string, MapLayer> layers;  // by "path|layer"
  // Each request of ReadLayer as "path|layer|onto", in the order they came.
  std::vector<std::string> asked;

 private:
  // The error's text matters: the case without a terrain model expects it inside the report's
  // warning.
  const Grid& Found(const std::string& path, const std::string& name) {
    const auto found = grids.find(path);
    if (found == grids.end()) throw MapError(name, 0, "cannot read it as a grid");
    return found->second;
  }
};

// The system all the grids share. Its last text, "WKT", is what the first test expects as the
// system the layers are asked onto. The factor is the survey foot in metres, 1200/3937.
MapSystem System() {
  return {"Test plane", "EPSG:2272", "US survey foot", 1200.0 / 3937, false, "WKT"};
}

// Every grid covers the same ground: 60 x 60 cells of 10 from the corner (900, 2500), so x from
// 900 to 1500 and y from 1900 to 2500, with the valley's line x = 1200 in the middle. `max` is
// given by the caller, not worked out from the values, so it has to agree with the grid's
// function.
MapGrid GridOf(std::string description, std::string unit, double max,
               std::vector<GridClass> classes = {}) {
  MapGrid grid;
  grid.grid.transform = {900, 10, 0, 2500, 0, -10};
  grid.grid.width = grid.grid.height = 60;
  grid.description = std::move(description);
  grid.unit = std::move(unit);
  grid.classes = std::move(classes);
  grid.min = 0;
  grid.max = max;
  grid.system = System();
  return grid;
}

// A rectangle round x = 1200 from y = 2000 to 2400, inside the grids: a half width of 100 gives x
// from 1100 to 1300. The ring's first point is not repeated at its end. The two fields name the
// profile and its depth grid as summary.csv does.
MapFeature Floodplain(const std::string& id, const std::string& file, double half_width) {
  MapFeature f;
  f.parts = {{{1200 - half_width, 2000},
              {1200 + half_width, 2000},
              {1200 + half_width, 2400},
              {1200 - half_width, 2400}}};
  f.fields = {{"profile_id", id}, {"depth_file", file}};
  return f;
}

// The ids and depth files are those of the floodplains in Folder. The second profile's description
// has spaces and a dash, and its alias differs from the stem of its file, so the three cannot be
// mixed up unseen.
const char kSummary[] =
    "profile_id,alias,description,depth_file,area_ft2,volume_ft3,max_depth_ft,mean_depth_ft,"
    "dem_coverage_pct,complete,annual_chance_pct\n"
    "P1,PF_1,PF 1,depth_PF_1.tif,80000.00,160000.00,4.0000,2.0000,100.0,yes,10\n"
    "P2,Max_WS___1,Max WS - 100yr,depth_Max_WS_-_100yr.tif,160000.00,480000.00,6.0000,3.0000,"
    "100.0,yes,1\n";

// A folder of two profiles (depth, and the first's hazard), the annual
// chance, floodplains and summary.csv, over a valley along x = 1200; and
// the plots of the small test export.
struct Folder {
  FakeBackend backend;
  ReportRequest request;
  // request.plots points here, so a copy of a Folder would still point at the plots of the one it
  // was copied from.
  RiverPlotData plots;

  explicit Folder(const std::string& dir) {
    // Deepest on the line and 1 less for every 25 away from it, up to 100 on either side:
    // valley(4) falls from 4 to 0, valley(6) from 6 to 2, and beyond that there is no value. The
    // depths on the line are the maxima given to GridOf.
    auto valley = [](double depth) {
      return [depth](XY p) {
        return std::abs(p.x - 1200) < 100 ? depth - std::abs(p.x - 1200) / 25 : kNaN;
      };
    };
    backend.grids["m/depth_PF_1.tif"] = {GridOf("water depth: PF 1 (P1)", "ft", 4), valley(4)};
    backend.grids["m/depth_Max_WS_-_100yr.tif"] = {
        GridOf("water depth: Max WS - 100yr (P2)", "ft", 6), valley(6)};
    // Values are class numbers, not measures: class 2 within 50 of the line, class 1 from there to
    // 100, so both entries of the legend occur on the map.
    backend.grids["m/hazard_PF_1.tif"] = {
        GridOf("flood hazard, AIDR 7-3 combined hazard curves (H1-H6): PF 1 (P1)", "", 2,
               {{1, "H1: generally safe", {26, 150, 65}},
                {2, "H2: unsafe for small vehicles", {166, 217, 106}}}),
        [](XY p) {
          return std::abs(p.x - 1200) < 50 ? 2.0 : std::abs(p.x - 1200) < 100 ? 1.0 : kNaN;
        }};
    backend.grids["m/pac.tif"] = {GridOf("percent annual chance of flooding", "%", 10),
                                  [](XY p) { return std::abs(p.x - 1200) < 100 ? 10.0 : kNaN; }};
    // The ground has a value everywhere, rising away from the line by 1 in 10 and northward by 1
    // in 100: 720 at (1200, 2000). It is handed over as request.terrain and is not among the
    // files, so it gets no sheet of its own.
    backend.grids["m/dem.tif"] = {GridOf("", "", 0),
                                  [](XY p) { return 700 + std::abs(p.x - 1200) / 10 + p.y / 100; }};
    MapLayer floodplains{"floodplain",
                         true,
                         {Floodplain("P1", "depth_PF_1.tif", 100),
                          Floodplain("P2", "depth_Max_WS_-_100yr.tif", 150)}};
    backend.layers["m/floodplain.gpkg|floodplain"] = floodplains;

    // The first test expects the depth and hazard sheets in this order, each profile's hazard
    // after its depth.
    request.files = {{Product::kDepth, "depth_PF_1.tif", "m/depth_PF_1.tif", "PF_1"},
                     {Product::kHazard, "hazard_PF_1.tif", "m/hazard_PF_1.tif", "PF_1"},
                     {Product::kDepth, "depth_Max_WS_-_100yr.tif", "m/depth_Max_WS_-_100yr.tif",
                      "Max_WS_-_100yr"},
                     {Product::kAnnualChance, "pac.tif", "m/pac.tif", ""},
                     {Product::kSummary, "summary.csv", "m/summary.csv", ""},
                     {Product::kFloodplain, "floodplain.gpkg", "m/floodplain.gpkg", ""}};
    request.about = {"made by vadrel-map inundation", "export: river_small.sdf",
                     "terrain model: dem.tif", "date: 2024-05-17 09:42 UTC",
                     "annual chances: PF 1 (P1) 10 %, Max WS - 100yr (P2) 1 %"};
    request.summary_csv = kSummary;
    request.folder = dir + "/flood";
    request.date = "2024-05-17 09:42 UTC";
    request.terrain = "m/dem.tif";
    // The export has to be read before its lines are copied below. The copies in request.lines can
    // then be changed by a test while the plots stay as read.
    PlotCollector collector(plots);
    ReadExport(std::string(TEST_DATA_DIR) + "/river_small.sdf", collector);
    request.plots = &plots;
    request.lines.cut_lines = plots.cut_lines;
    request.lines.center_lines = plots.center_lines;
    request.path = dir + "/report.pdf";
    request.name = "flood/report.pdf";
  }
};

// The text of a PDF string, (literal) or <FEFF UTF-16 hex>, as UTF-8.
std::string PdfText(const std::string& pdf, size_t at, size_t* end) {
  // `at` is the index of the opening bracket, and `*end` becomes the index just past the closing
  // one, from which Titles searches on.
  std::string text;
  if (pdf[at] == '(') {
    for (size_t i = at + 1; i < pdf.size(); ++i) {
      if (pdf[i] == '\\') {
        // The byte after a backslash is taken as it is, so an escaped bracket does not end the
        // string.
        text += pdf[++i];
      } else if (pdf[i] == ')') {
        *end = i + 1;
        return text;
      } else {
        text += pdf[i];
      }
    }
  }
  const size_t close = pdf.find('>', at);
  *end = close + 1;
  // Starts past '<' and the four digits FEFF, then takes four hex digits at a time. 03A0 is below
  // 0x800 and gives the two bytes CE A0; 2013 takes the last branch and gives E2 80 93. Each group
  // is turned into UTF-8 by itself, which does for characters up to FFFF, such as those in these
  // tests.
  for (size_t i = at + 5; i + 4 <= close; i += 4) {
    const unsigned code = std::stoul(pdf.substr(i, 4), nullptr, 16);
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | code >> 6);
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | code >> 12);
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

// Every /Title of the PDF in order: the outline's, then the document's.
std::vector<std::string> Titles(const std::string& pdf) {
  std::vector<std::string> titles;
  // Works on the raw bytes, so it finds only titles that stand uncompressed in the file.
  for (size_t at = pdf.find("/Title "); at != std::string::npos; at = pdf.find("/Title ", at)) {
    size_t end = 0;
    // 7 is the length of "/Title ", which leads to the string's opening bracket.
    titles.push_back(PdfText(pdf, at + 7, &end));
    at = end;
  }
  return titles;
}

size_t Pages(const std::string& pdf) {
  size_t pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    // The 11 characters searched for also begin "/Type /Pages", the nodes of the page tree; the
    // character after them tells the two apart, and only single pages count.
    pages += pdf[at + 11] != 's';
  }
  return pages;
}

// The outline's entries for the plots, in order: the part's name, then for each reach its name,
// its profiles and one entry a section. plots.sections runs parallel to plots.reaches.
std::vector<std::string> PlotEntries(const RiverPlotData& plots) {
  std::vector<std::string> entries = {"Profiles and cross sections"};
  for (size_t r = 0; r < plots.reaches.size(); ++r) {
    entries.push_back(plots.reaches[r].Name());
    entries.push_back("water-surface profiles");
    for (const SectionPlot& s : plots.sections[r])
      entries.push_back("river station " + s.station_text);
  }
  return entries;
}

// Compares the whole outline of a complete folder, order included, so an entry too many, missing
// or moved fails it. The page count is then checked twice, as WriteReport returns it and as the
// PDF's bytes show it, and a single warning is a failure too.
TEST(MapBook, ASheetPerProfileAndGridThenTheFloodplainsAndThePlots) {
  const std::string dir = MakeTestFolder("map-book");
  Folder folder(dir);
  std::ostringstream err;
  Warnings warnings(err);
  const int pages = WriteReport(folder.request, folder.backend, warnings);
  const std::string pdf = ReadFile(dir + "/report.pdf");
  std::vector<std::string> expected = {"Cover",
                                       "Summary",
                                       "Contents",
                                       "Map sheets",
                                       "Water depth: PF 1 (P1)",
                                       "Flood hazard: PF 1 (P1)",
                                       "Water depth: Max WS - 100yr (P2)",
                                       "Percent annual chance of flooding",
                                       "Floodplains"};
  for (const std::string& entry : PlotEntries(folder.plots)) expected.push_back(entry);
  expected.push_back("Test Creek");  // the document's title: the export's
  EXPECT_EQ(Titles(pdf), expected);
  // A bookmark a page, but for the document's title, the two parts and each
  // reach, which open on the page of their first entry.
  EXPECT_EQ(pages, int(expected.size() - 1 - 2 - folder.plots.reaches.size()));
  EXPECT_EQ(Pages(pdf), size_t(pages));
  EXPECT_EQ(err.str(), "");
  // The folder's own layers, looked for on the grids' system.
  for (const char* layer : {"floodplain", "flood_zones", "wse_lines"}) {
    // Folder holds only the floodplain layer, so the other two show here only because the backend
    // notes a request before it looks. Their absence must not bring a warning, as the empty `err`
    // above shows.
    EXPECT_NE(std::find(folder.backend.asked.begin(), folder.backend.asked.end(),
                        std::string("m/floodplain.gpkg|") + layer + "|WKT"),
              folder.backend.asked.end())
        << layer;
  }
}

// Writes the same request twice to the same path. The title mixes Greek, Cyrillic and accented
// Latin letters, so it also checks that text beyond ASCII comes back whole from the PDF.
TEST(MapBook, TheSameFolderGivesTheSameBytesWithItsTitle) {
  const std::string dir = MakeTestFolder("map-book-twice");
  Folder folder(dir);
  folder.request.title =
      "\u03a0\u03bb\u03b7\u03bc\u03bc\u03cd\u03c1\u03b1 \u2013 "
      "\u041f\u0430\u0432\u043e\u0434\u043e\u043a \u2013 Crue (\u00e9t\u00e9)";
  std::ostringstream err;
  Warnings warnings(err);
  WriteReport(folder.request, folder.backend, warnings);
  // Kept in memory before the second run, which writes over the file.
  const std::string first = ReadFile(dir + "/report.pdf");
  WriteReport(folder.request, folder.backend, warnings);
  // EXPECT_EQ would print both PDFs whole when they differ, so only the result of the comparison
  // is passed on.
  EXPECT_TRUE(first == ReadFile(dir + "/report.pdf")) << "the bytes differ";
  EXPECT_EQ(Titles(first).back(), folder.request.title);
  // The time of writing would differ from run to run, and the bytes with it.
  EXPECT_EQ(first.find("CreationDate"), std::string::npos);
}

// Each case starts from a complete folder, changes one thing and still expects a report. `warning`
// has to be a part of what was written to `err`, or, when empty, nothing may be written at all.
// `entry` shows what the change did to the outline, or that a sheet is still there despite it.
TEST(MapBook, WhatIsMissingIsLeftOutWithAWarning) {
  const struct {
    const char* name;
    std::function<void(Folder&)> change;
    const char* warning;  // empty: none
    const char* entry;    // an outline entry there must (or with '!' must not) be
  } cases[] = {
      {"no terrain model", [](Folder& f) { f.request.terrain = "m/gone.tif"; },
       "flood/report.pdf: m/gone.tif: cannot read it as a grid: the maps are drawn without shaded "
       "relief",
       "Water depth: PF 1 (P1)"},
      {"the export's lines elsewhere",
       [](Folder& f) {
         // Moves the cut lines a million units east, far beyond the grids' x of 900 to 1500. With
         // the centre lines emptied as well, no line of the export is left on the maps;
         // request.plots is untouched.
         for (ModelLine& line : f.request.lines.cut_lines) {
           for (XY& p : line.points) p.x += 1e6;
         }
         f.request.lines.center_lines.clear();
       },
       "the export's cut lines and reaches do not lie on the maps", "Floodplains"},
      {"a GeoPackage without the model's layers",
       [](Folder& f) { f.request.layers = "m/other.gpkg"; },
       "m/other.gpkg: has no layer cross_sections or reaches: the maps show the export's", "Cover"},
      {"flood zones in the folder",
       [](Folder& f) {
         // Borrows the floodplain's rectangle, from x = 1080 to 1320, and replaces its fields with
         // those of a zone. The layer goes under the GeoPackage the folder already lists, so
         // request.files needs no change.
         MapFeature zone = Floodplain("", "", 120);
         zone.fields = {{"zone", "AE"}, {"chance_min_pct", "1"}, {"chance_max_pct", "100"}};
         f.backend.layers["m/floodplain.gpkg|flood_zones"] = {"flood_zones", true, {zone}};
       },
       "", "Flood zones"},
      {"no export read", [](Folder& f) { f.request.plots = nullptr; }, "",
       "!Profiles and cross sections"},
      {"no floodplains", [](Folder& f) { f.backend.layers.erase("m/floodplain.gpkg|floodplain"); },
       "", "!Floodplains"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTestFolder("map-book-missing");
    Folder folder(dir);
    c.change(folder);
    std::ostringstream err;
    Warnings warnings(err);
    const int pages = WriteReport(folder.request, folder.backend, warnings);
    const std::string pdf = ReadFile(dir + "/report.pdf");
    EXPECT_EQ(Pages(pdf), size_t(pages));
    if (*c.warning) {
      EXPECT_NE(err.str().find(c.warning), std::string::npos) << err.str();
    } else {
      EXPECT_EQ(err.str(), "");
    }
    const std::vector<std::string> titles = Titles(pdf);
    const bool absent = c.entry[0] == '!';
    // Adding a bool to the pointer steps over the '!' when there is one: "!Floodplains" becomes
    // "Floodplains", while "Cover" stays as it is.
    const std::string entry = c.entry + absent;
    // An entry that must be there has to occur exactly once, so a sheet drawn twice fails as well.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), entry), absent ? 0 : 1) << entry;
  }
}

// Checks that contents too long for one page go on to a second, and that the page count takes it
// in.
TEST(MapBook, ContentsGoOnAsManyPagesAsTheyNeed) {
  // 90 reaches of one section each: some 100 entries, two pages of contents.
  const std::string dir = MakeTestFolder("map-book-contents");
  Folder folder(dir);
  // A copy, so the folder's own plots stay whole to take a reach and a section from. The request
  // keeps only a pointer to it, so it has to live until WriteReport returns.
  RiverPlotData many = folder.plots;
  many.reaches.clear();
  many.sections.clear();
  for (int r = 0; r < 90; ++r) {
    // Every reach has its own name but the same one station, matched by one section below; the two
    // lists must grow together.
    many.reaches.push_back({"Creek " + std::to_string(r), "Main", {folder.plots.reaches[0].stations[0]}});
    many.sections.push_back({folder.plots.sections[0][0]});
  }
  folder.request.plots = &many;
  std::ostringstream err;
  Warnings warnings(err);
  const int pages = WriteReport(folder.request, folder.backend, warnings);
  const std::string pdf = ReadFile(dir + "/report.pdf");
  // Cover, summary, two of contents, five sheets, a profile and a section a reach.
  EXPECT_EQ(pages, 2 + 2 + 5 + 90 * 2);
  EXPECT_EQ(Pages(pdf), size_t(pages));
  const std::vector<std::string> titles = Titles(pdf);
  // The second page of contents gets no bookmark of its own.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Contents"), 1);
}

// Only the list of files is cut down to summary.csv; the backend could still read its grids. The
// refusal therefore has to come from what the request lists.
TEST(MapBook, AFolderWithoutGridsIsRefused) {
  const std::string dir = MakeTestFolder("map-book-empty");
  Folder folder(dir);
  folder.request.files = {{Product::kSummary, "summary.csv", "m/summary.csv", ""}};
  std::ostringstream err;
  Warnings warnings(err);
  try {
    WriteReport(folder.request, folder.backend, warnings);
    // Reached only when nothing was thrown. FAIL returns from the test and throws nothing itself,
    // so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const MapError& error) {
    EXPECT_NE(std::string(error.what()).find("holds no flood grids to map"), std::string::npos)
        << error.what();
  }
  // A refused report must not leave a file behind, not even an unfinished one.
  EXPECT_FALSE(std::filesystem::exists(dir + "/report.pdf"));
}

// A folder on disk: its outputs with their roles as the manifest lists them
// (those still there), what the manifest says of the run, summary.csv, and
// the run's date (the manifest's, else when it was written).
TEST(MapBook, AFolderReadThroughItsManifest) {
  // The line each manifest of these cases begins with. In the first case wse_gone.tif is listed
  // but not on the disk, and pac.tif is on the disk but not listed: neither may show up. Without
  // role lines, or without a manifest, the roles come from the file names, so pac.tif is found and
  // notes.txt is left out.
  const std::string mark = std::string(OutputFolder::kManifestMark) + "\n";
  const struct {
    const char* name;
    std::string manifest;  // empty: none
    const char* files;
    const char* about;
    const char* date;
  } cases[] = {
      {"roles",
       mark + "# made by vadrel-map inundation\n# export: river.sdf\n# date: 2024-05-17 09:42 UTC\n"
              "# role depth: depth_A.tif\n# role wse: wse_gone.tif\n# role summary: summary.csv\n"
              "depth_A.tif\nwse_gone.tif\nsummary.csv\n",
       "depth_A.tif=depth/A summary.csv=summary ",
       "made by vadrel-map inundation|export: river.sdf|date: 2024-05-17 09:42 UTC|",
       "2024-05-17 09:42 UTC"},
      {"an older manifest: no date, no roles",
       mark + "# made by vadrel-map inundation\ndepth_A.tif\n",
       "depth_A.tif=depth/A pac.tif=annual chance summary.csv=summary ",
       "made by vadrel-map inundation|", "2001-09-09 01:46 UTC"},
      {"no manifest", "", "depth_A.tif=depth/A pac.tif=annual chance summary.csv=summary ", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTestFolder("map-book-folder");
    // A single byte will do, since the folder is read for its names and these files are not opened
    // as grids.
    for (const char* file : {"depth_A.tif", "pac.tif", "notes.txt"})
      WriteFile(dir + "/" + file, "x");
    WriteFile(dir + "/summary.csv", "profile_id\nP1\n");
    if (!c.manifest.empty()) {
      const std::string manifest = dir + "/" + OutputFolder::kManifest;
      WriteFile(manifest, c.manifest);
      // A billion seconds after the start of 1970 is 2001-09-09 01:46:40 UTC, the date the older
      // manifest's case expects. It is set after the file is written, as writing would renew the
      // time. The first case gets it too, which shows that a date in the manifest goes before the
      // file's.
      const utimbuf when{1000000000, 1000000000};
      ASSERT_EQ(utime(manifest.c_str(), &when), 0);
    }
    const ReportRequest request = ReadFloodFolder(dir);
    // Files and lines are each joined into one text, so that one comparison covers names, roles,
    // stems and order: "depth_A.tif=depth/A ", and without a stem "summary.csv=summary ".
    std::string files, about;
    for (const ProjectFile& f : request.files) {
      files += f.file + "=" + RowOf(f.role).role + (f.stem.empty() ? "" : "/" + f.stem) + " ";
      EXPECT_EQ(f.path, dir + "/" + f.file);
    }
    for (const std::string& line : request.about) about += line + "|";
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(about, c.about);
    EXPECT_EQ(request.date, c.date);
    EXPECT_EQ(request.summary_csv, "profile_id\nP1\n");
  }
}

// `vadrel-map report` on a folder whose manifest names its export: read
// when it is a file, left out with a warning when it is not there, not a
// file (a pipe would keep the report waiting) or cannot be read; an export
// given with --export that cannot be read fails the report.
TEST(MapBook, TheExportTheManifestNamesIsReadOnlyWhenItIsAFile) {
  const struct {
    const char* name;
    const char* listed;  // what the manifest names, in the folder's parent
    bool given;          // as --export instead
    const char* warning;  // empty: none; "!": the report fails
    bool plots;
  } cases[] = {
      {"the export", "river.sdf", false, "", true},
      {"gone", "gone.sdf", false, "gone.sdf, is not there: the report has no plots", false},
      {"a pipe", "pipe.sdf", false, "pipe.sdf, is not a file: the report has no plots", false},
      {"not an export", "notes.sdf", false, "cannot be read", false},
      {"not an export, given", "notes.sdf", true, "!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTestFolder("map-book-export");
    const std::string out = dir + "/flood";
    std::filesystem::create_directories(out);
    std::filesystem::copy_file(std::string(TEST_DATA_DIR) + "/river_small.sdf", dir + "/river.sdf");
    WriteFile(dir + "/notes.sdf", "not an export\n");
    ASSERT_EQ(mkfifo((dir + "/pipe.sdf").c_str(), 0600), 0);
    // Only the backend of this Folder is used. MakeReport builds its own request from the options
    // and the folder on disk.
    Folder folder(dir);
    FakeBackend& backend = folder.backend;
    // The backend finds grids by path, so the depth grid is entered again under its path on the
    // disk. The file written next holds no grid; it is there so that the folder has the file its
    // manifest lists.
    backend.grids[out + "/depth_PF_1.tif"] = backend.grids.at("m/depth_PF_1.tif");
    WriteFile(out + "/depth_PF_1.tif", "x");
    WriteFile(out + "/summary.csv", kSummary);
    const std::string export_path = dir + "/" + c.listed;
    // With an export given, the manifest names one that is not there. By itself that brings only a
    // warning, as the second case shows, so the error expected in the last case has to come from
    // the given file.
    WriteFile(out + "/" + OutputFolder::kManifest,
              std::string(OutputFolder::kManifestMark) + "\n# export: " +
                  (c.given ? std::string("gone.sdf") : export_path) +
                  "\n# role depth: depth_PF_1.tif\n# role summary: summary.csv\n"
                  "depth_PF_1.tif\nsummary.csv\n");
    ReportOptions options;
    options.folder = out;
    if (c.given) options.input = export_path;
    // Progress goes to a stream of its own, so that `err` holds warnings alone and can be compared
    // with an empty text.
    std::ostringstream err, bar;
    Warnings warnings(err);
    TerminalProgress progress(bar, false);
    if (c.warning[0] == '!') {
      EXPECT_THROW(MakeReport(options, backend, warnings, progress), MapError);
      EXPECT_FALSE(std::filesystem::exists(out + "/report.pdf"));
      continue;
    }
    // rfind from position 0 finds the text only at the very start, so this checks that the message
    // begins with the report's path.
    EXPECT_EQ(MakeReport(options, backend, warnings, progress).rfind(out + "/report.pdf: ", 0), 0u);
    if (*c.warning) {
      EXPECT_NE(err.str().find(c.warning), std::string::npos) << err.str();
    } else {
      EXPECT_EQ(err.str(), "");
    }
    const std::vector<std::string> titles = Titles(ReadFile(out + "/report.pdf"));
    // The bool counts as 1 or 0: the part is there once, or not at all.
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Profiles and cross sections"), c.plots);
  }
}

}  // namespace
