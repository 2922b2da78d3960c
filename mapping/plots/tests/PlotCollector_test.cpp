// The export gathered for the documents that hold all its plots: what is
// kept of each reach and cross section, and plots.pdf as one page each with
// its bookmark.
#include "mapping/plots/PlotCollector.h"

#include <gtest/gtest.h>

#include "mapping/core/MapError.h"
#include "mapping/input/ExportInput.h"

namespace {

RiverPlotData Collected(const std::string& path) {
  RiverPlotData data;
  PlotCollector collector(data);
  ReadExport(path, collector);
  return data;
}

TEST(PlotCollector, EveryReachAndSectionOfTheSample) {
  const RiverPlotData data = Collected(SAMPLE_EXPORT_FILE);
  EXPECT_EQ(data.context.project_title, "Cedar Creek Flood Study");
  EXPECT_EQ(data.context.unit, "ft");
  ASSERT_EQ(data.context.profiles.size(), 3u);
  EXPECT_EQ(data.context.profiles[1].label, "Max WS - 100yr (P002)");
  ASSERT_EQ(data.reaches.size(), 2u);
  EXPECT_EQ(data.reaches[0].Name(), "Cedar Creek / Upper");
  EXPECT_EQ(data.reaches[1].Name(), "Cedar Creek / Lower");
  EXPECT_EQ(data.Sections(), 42u);
  // Each section on its reach's profile, in the export's order, and on the
  // map by its cut line, labelled with its station (a * when interpolated).
  size_t stations = 0, interpolated = 0;
  for (size_t r = 0; r < data.reaches.size(); ++r) {
    ASSERT_EQ(data.reaches[r].stations.size(), data.sections[r].size());
    for (size_t s = 0; s < data.sections[r].size(); ++s) {
      EXPECT_EQ(data.reaches[r].stations[s].station_text, data.sections[r][s].station_text);
      interpolated += data.sections[r][s].interpolated;
    }
    stations += data.sections[r].size();
  }
  ASSERT_EQ(data.cut_lines.size(), stations);
  EXPECT_EQ(data.cut_lines.front().label, data.sections[0].front().station_text);
  size_t starred = 0;
  for (const ModelLine& line : data.cut_lines) {
    EXPECT_GE(line.points.size(), 2u);
    starred += line.label.ends_with("*");
  }
  EXPECT_EQ(starred, interpolated);
  ASSERT_EQ(data.center_lines.size(), 2u);
  EXPECT_EQ(data.center_lines[0].label, "Cedar Creek / Upper");
  EXPECT_EQ(data.notes, (std::vector<std::pair<long, std::string>>{}));
}

TEST(PlotCollector, ThePlotBookHasAPagePerReachAndSection) {
  const RiverPlotData data = Collected(SAMPLE_EXPORT_FILE);
  std::string pdf;
  WritePlotBook(data, kA4.Landscape(), "Cedar Creek Flood Study: profiles and cross sections",
                [&pdf](std::string_view bytes) { pdf.append(bytes); });
  size_t pages = 0, bookmarks = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1)) {
    pages += pdf[at + 11] != 's';
  }
  for (size_t at = pdf.find("/Title ("); at != std::string::npos;
       at = pdf.find("/Title (", at + 1)) {
    ++bookmarks;
  }
  EXPECT_EQ(pages, 2 + 42u);
  // Each reach and its profiles, each section, and the document's title.
  EXPECT_EQ(bookmarks, 2 * 2 + 42 + 1u);
  EXPECT_NE(pdf.find("/Title (river station 10500)"), std::string::npos);

  RiverPlotData empty;
  EXPECT_THROW(WritePlotBook(empty, kA4.Landscape(), "", [](std::string_view) {}), MapError);
}

}  // namespace
