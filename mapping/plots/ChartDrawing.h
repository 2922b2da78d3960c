// A chart drawn as PlaceChart laid it out: the ground areas, grid lines, the
// data inside the frame (the other areas, lines, markers, in that order,
// clipped to it), the
// frame with its ticks, labels and titles, the marks along its top, the
// note and the legend.
#pragma once

#include "mapping/plots/Chart.h"

class Canvas;

// REQUIRES: a page open on `canvas`, `layout` made for `chart`.
void DrawChart(Canvas& canvas, const Chart& chart, const ChartLayout& layout);
