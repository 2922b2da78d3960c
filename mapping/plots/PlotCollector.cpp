/*
 * Gathers plot data from the callbacks of a model being read, then draws it as pages. The header
 * callback has to come before the cross sections, because each section's water elevations are
 * matched against the profile IDs known at that moment. Two lists are kept in step by reach index,
 * the profiles and the section plots, and ReachOf is where both grow. DrawPlotPages walks them
 * together, and WritePlotBook wraps it in a PDF canvas of its own.
 */
#include "mapping/plots/PlotCollector.h"

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/input/DocumentNumber.h"
#include "mapping/plots/ChartDrawing.h"

namespace {

std::vector<XY> PointsOf(const std::vector<Vertex>& vertices) {
  std::vector<XY> points;
  for (const Vertex& v : vertices) {
    if (v.x && v.y) points.push_back({*v.x, *v.y});
  }
  return points;
}

// The first item whose name matches exactly, trimmed; empty if there is none.
std::string HeaderItem(const Header& header, const std::string& key) {
  for (const auto& [name, text] : header.other_items) {
    if (name == key) return std::string(TrimSpace(text));
  }
  return "";
}

}  // namespace

size_t RiverPlotData::Sections() const {
  size_t count = 0;
  for (const auto& reach : sections) count += reach.size();
  return count;
}

void PlotCollector::OnHeader(const Header& header) {
  // Title and unit come from the first header only, while the profiles of any further header are
  // added to the list.
  if (!data_.header_seen) {
    data_.header_seen = true;
    data_.context.project_title = HeaderItem(header, "PROJECTTITLE");
    data_.context.unit = LengthUnitOf(header.map_units);
  }
  for (const Profile& profile : header.profiles) {
    data_.context.profiles.push_back(
        {profile.id, profile.alias, profile.description, ProfileTitle(profile)});
    // Added in step with the context's profiles: a position in this list is the profile index used
    // in the section plots.
    profile_ids_.push_back(profile.id);
  }
}

void PlotCollector::OnReach(const Reach& reach) {
  std::vector<XY> points = PointsOf(reach.center_line);
  if (points.size() >= 2) {
    data_.center_lines.push_back({std::move(points), std::string(TrimSpace(reach.stream)) + " / " +
                                                         std::string(TrimSpace(reach.reach))});
  }
}

size_t PlotCollector::ReachOf(const std::string& stream, const std::string& reach) {
  // The size offered is the index the new reach will get, and it is ignored if the pair is already
  // known. Reaches and sections must grow together here, or the index would not fit both.
  auto [found, added] = reach_index_.try_emplace({stream, reach}, data_.reaches.size());
  if (added) {
    data_.reaches.push_back({stream, reach, {}});
    data_.sections.emplace_back();
  }
  return found->second;
}

void PlotCollector::OnCrossSection(const CrossSection& xs) {
  std::vector<std::string> notes;
  SectionPlot section = SectionPlotOf(xs, profile_ids_, &notes);
  const std::string what =
      "cross section " + xs.stream + " / " + xs.reach + " / " + section.station_text;
  for (const std::string& note : notes) data_.notes.push_back({xs.line, what + ": " + note});
  const size_t r = ReachOf(xs.stream, xs.reach);
  // A section without a number keeps its own page but gets no profile station, so a reach can have
  // fewer stations than sections and the two must not be matched by index.
  if (xs.station) {
    data_.reaches[r].stations.push_back(StationOf(section));
  } else {
    data_.notes.push_back({xs.line, what + ": the station is no number, so the section is left "
                                           "out of the reach's profile plot"});
  }
  std::vector<XY> cut = PointsOf(xs.cut_line);
  if (cut.size() >= 2) {
    data_.cut_lines.push_back(
        {std::move(cut), section.station_text + (section.interpolated ? "*" : "")});
  }
  // Moved from last, as the station, the notes and the cut line's label above still read it.
  data_.sections[r].push_back(std::move(section));
}

int DrawPlotPages(Canvas& canvas, const RiverPlotData& data, const TextMeasure& measure,
                  const ChartPage& page, int level) {
  int pages = 0;
  auto draw = [&](const Chart& chart, const std::string& bookmark, int depth) {
    // The callback must begin the page: the bookmark, the chart and EndPage that follow rely on an
    // open one.
    const PageRect area = page(canvas, chart.title);
    canvas.Bookmark(bookmark, depth);
    DrawChart(canvas, chart, PlaceChart(chart, area, measure));
    canvas.EndPage();
    ++pages;
  };
  for (size_t r = 0; r < data.reaches.size(); ++r) {
    const ReachProfile& reach = data.reaches[r];
    const Chart profile = ProfileChart(reach, data.context);
    const PageRect area = page(canvas, profile.title);
    // Not done through `draw`, because this page carries two bookmarks: the reach and, one level
    // below, its profile. Two reaches with 10 and 5 sections make 17 pages.
    canvas.Bookmark(reach.Name(), level);
    canvas.Bookmark("water-surface profiles", level + 1);
    DrawChart(canvas, profile, PlaceChart(profile, area, measure));
    canvas.EndPage();
    ++pages;
    for (const SectionPlot& section : data.sections[r]) {
      draw(SectionChart(section, data.context), "river station " + section.station_text, level + 1);
    }
  }
  return pages;
}

void WritePlotBook(const RiverPlotData& data, PageSize size, const std::string& title,
                   const Canvas::Sink& sink) {
  if (data.Sections() == 0) {
    // Thrown before the canvas exists, so nothing has been drawn by then.
    throw MapError("the export holds no cross sections, so there is nothing to plot");
  }
  constexpr double kPageMargin = 30;
  const std::unique_ptr<TextMeasure> measure = MakeTextMeasure();
  Canvas canvas(CanvasFormat::kPdf, sink, {title, ProgramName()});
  DrawPlotPages(canvas, data, *measure, [size](Canvas& c, const std::string&) {
    c.BeginPage(size);
    return size.Area().Inset(kPageMargin);
  });
  canvas.Finish();
}
