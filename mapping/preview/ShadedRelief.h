// Shaded relief: how a terrain is lit from the north-west, 45 degrees up, as
// a grey between dark slopes turned away from the light and bright ones
// facing it; the ground under the previews' water and the report's maps.
//
// Slopes come from the neighbours that have ground (central differences,
// one-sided at an edge or beside a hole). Valley floors are nearly flat, so
// the relief is exaggerated until the steeper slopes show (the tenth
// steepest in a hundred at some 20 degrees), but never more than ten times.
#pragma once

#include <vector>

#include "mapping/preview/ColourRamps.h"

// The light on each of `cols` x `rows` cells (rows from the north) of
// `ground` (NaN: none) whose cells are `dx` by `dy` in the units of the
// elevations: 0 (dark) to 1 (lit), NaN where there is no ground.
std::vector<float> ShadeRelief(const std::vector<double>& ground, int cols, int rows, double dx,
                               double dy);

// The grey of ground lit `light` (0..1), a warm grey; NaN: no ground.
Rgb ReliefColour(double light);

// Water of colour `wet` over ground lit `light` (NaN: no ground under it):
// darker on the slopes turned away, so that the relief shows through.
Rgb WaterOverRelief(Rgb wet, double light);
