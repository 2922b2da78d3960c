// What a map sheet's map and its panel share, inside the report stage: the
// sheet's colours and line styles, which lines were drawn (for the keys), the flood zones' order and colours.
// MapSheet.cpp draws the map, SheetPanel.cpp the panel beside or below it.
#pragma once

#include <string>
#include <vector>

#include "mapping/report/Book.h"

constexpr double kPanel = 190;       // the panel's width beside the map
constexpr double kPanelBelow = 112;  // its height below the map
constexpr double kGap = 12;          // between the map and the panel

constexpr Colour kOutline = Colour::Hex(0x08306b);
constexpr Colour kCutLine = Colour::Hex(0xc0141a);
constexpr Colour kReach = Colour::Hex(0x1a1a1a);
constexpr Colour kWseLine = Colour::Hex(0x6a3d9a);
constexpr Colour kFrame = Colour::Hex(0x404040);

LineStyle Stroke(Colour colour, double width, std::vector<double> dashes = {});
Colour Paint(Rgb c, double alpha = 1);

// Which of the lines a sheet drew, for its keys.
struct Drawn {
  bool outline = false, wse = false, cut_lines = false, reaches = false;
};

// The zones' names, the most likely flooded first (by chance_max_pct, when
// the layer has it), else in the order met; and the colour of each.
std::vector<std::string> ZoneNames(const MapLayer& zones);
Colour ZoneColour(const std::vector<std::string>& names, const std::string& zone);

// The panel beside the map (the title, legend and keys from the top, the
// scale, system and sources at the bottom) or below it (in four columns).
void DrawPanelBeside(Canvas& canvas, Book& book, const SheetPlan& sheet, const GridLegend& legend,
                     const Drawn& drawn, const PageRect& panel);
void DrawPanelBelow(Canvas& canvas, Book& book, const SheetPlan& sheet, const GridLegend& legend,
                    const Drawn& drawn, const PageRect& panel);
