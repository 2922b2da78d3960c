// The plots of a whole export gathered as it is read, for the documents that
// hold them all: the flood run's plots.pdf and the pages of its report. A
// RiverModelSink: the header gives what every chart shares (the project's
// title, the unit, every profile), each cross section its plot and a station
// in its reach's profile, and each reach and cut line its line on the map
// (in the export's coordinates). DrawPlotPages then draws them: per reach its
// profile chart, then each of its cross sections, a page each, bookmarked.
//
// Unlike `vadrel-map plots`, which draws each section as it comes, the
// sections are kept until the pages are drawn (a document's pages come in
// their order); a section's plot is some hundreds of bytes per ground point.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mapping/geometry/Polyline.h"
#include "mapping/plots/RiverCharts.h"
#include "mapping/render/Canvas.h"

// A line of the model on the map, with its label (a cut line's river
// station, a reach's "STREAM / REACH").
struct ModelLine {
  std::vector<XY> points;
  std::string label;
};

struct RiverPlotData {
  bool header_seen = false;
  PlotContext context;  // every profile of the header
  // Per reach in the order first met: its profile (the stations with a
  // number) and its sections' plots, in the export's order.
  std::vector<ReachProfile> reaches;
  std::vector<std::vector<SectionPlot>> sections;
  std::vector<ModelLine> cut_lines, center_lines;
  // What could not be placed in a plot: the export's line and the note.
  std::vector<std::pair<long, std::string>> notes;

  size_t Sections() const;
};

class PlotCollector : public RiverModelSink {
 public:
  // `data` must remain live while the collector is used.
  explicit PlotCollector(RiverPlotData& data) : data_(data) {}

  void OnSection(Section, long) override {}
  void OnHeader(const Header& header) override;
  void OnEndPoint(const EndPoint&) override {}
  void OnReach(const Reach& reach) override;
  void OnCrossSection(const CrossSection& xs) override;
  void OnProfileLimits(const ProfileLimits&) override {}
  void OnLevee(const Levee&) override {}
  void OnIneffectiveArea(const IneffectiveArea&) override {}
  void OnStorageBlock(const StorageBlock&) override {}

 private:
  size_t ReachOf(const std::string& stream, const std::string& reach);

  RiverPlotData& data_;
  std::vector<std::string> profile_ids_;
  std::map<std::pair<std::string, std::string>, size_t> reach_index_;
};

// Starts a page on the canvas, draws what the document puts around a chart
// (its header, footer, page number), and returns the rectangle for the chart.
using ChartPage = std::function<PageRect(Canvas& canvas, const std::string& title)>;

// Draws every reach's profile chart, then its cross sections, one page
// each through `page`, with bookmarks: the reach at `level` ("Cedar Creek /
// Upper"), its profile and sections under it. Returns the pages drawn.
int DrawPlotPages(Canvas& canvas, const RiverPlotData& data, const TextMeasure& measure,
                  const ChartPage& page, int level = 0);

// The flood run's plots.pdf: DrawPlotPages on landscape pages of `size`
// with a margin, as one PDF written to `sink`, titled `title`. Throws
// MapError (no sections: nothing to plot) or what the sink threw.
void WritePlotBook(const RiverPlotData& data, PageSize size, const std::string& title,
                   const Canvas::Sink& sink);
