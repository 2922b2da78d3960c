// The two charts of a river model: a reach's water-surface profiles and a
// cross section, as Charts in the export's numbers.
//
// Profile: x is the river station as the export gives it, growing to the
// right like any number line. Models count stations up from the downstream
// end, so downstream is on the left and the water flows to the left; a note
// in the corner says which way (from the order in which the export lists
// the sections, upstream first). Per profile its water surface elevation at
// each cross section, joined from section to section (broken where a
// section has none); the channel invert (ChannelInvert) and the ground at
// the left and right bank stations; a mark along the top at each cross
// section, labelled with its station (an interpolated section's with a *).
//
// Cross section: x is the station along the cut line from its first point;
// the ground line with the ground below it, the bank stations, levees (a
// mark at the crest, on a post from the ground), ineffective flow areas
// (hatched, from the ground up to their elevation) and
// each profile's water surface, flat at its elevation between its edges,
// the water below it shaded; the legend gives each elevation.
#pragma once

#include <string>
#include <vector>

#include "mapping/plots/Chart.h"
#include "mapping/plots/PlotModel.h"

// What every chart of a run shares.
struct PlotContext {
  std::string project_title;  // the header's, for the subtitles; may be empty
  std::string unit;           // of lengths and elevations ("ft", "m"); empty: not known
  std::vector<PlotProfile> profiles;
};

// The colour and dashes of the water surface of profile `index`: seven
// colours that colour-blind readers tell apart, then again dashed, dotted.
LineStyle ProfileStyle(size_t index);

// "River station (ft)"; "(model units)" when the unit is not known.
std::string WithUnit(const std::string& title, const std::string& unit);

// A chart of the reach's profiles; the lines in `profiles` order.
Chart ProfileChart(const ReachProfile& reach, const PlotContext& context);
// "Cedar Creek / Upper: water-surface profiles".
std::string ProfileTitle(const ReachProfile& reach);

Chart SectionChart(const SectionPlot& section, const PlotContext& context);
// "Cedar Creek / Upper: cross section at river station 10500".
std::string SectionTitle(const SectionPlot& section);
