// The footprint of a profile's water surface: the cells where it is drawn
// (between its cut lines, inside its bounds), whether wet or not. Inside the
// terrain model's grid the flood pass counts them as it draws; this counts
// the rest, beyond the grid's edges, on the same lattice of cells, so that
// a terrain model's coverage of a profile (the footprint's cells that have
// ground, over all of the footprint) is measured against the same whole on
// any terrain model: the coverages of two terrain models that share the
// lattice and split the ground between them add up to that of the whole.
#pragma once

#include <cstddef>
#include <vector>

#include "mapping/flood/WaterSurface.h"

class WorkerPool;

// The footprint's cells beyond a grid of `width` x `height` cells: the cells
// of its lattice outside [0, width) x [0, height) whose centres the
// triangles of `surface` cover (FillTriangle) inside the rings whose edges
// are `bounds` (ClearOutsideRings, even-odd; empty: no bounds), in grid
// coordinates. Drawn a strip of about `strip_cells` cells (at least a row)
// at a time. Where the surface reaches so far beyond the grid that its
// lattice would hold more than `max_cells` cells (or a row of more than 2^20),
// it is drawn on blocks of 2 x 2, 4 x 4, ... cells, each counted as that
// many: exact but for the blocks at the footprint's edges. The strips are
// drawn on the threads of `pool` (null: the caller's).
double FootprintBeyondGrid(const ProfileSurface& surface, const std::vector<Segment>& bounds,
                           int width, int height, size_t strip_cells = size_t{1} << 20,
                           double max_cells = 1 << 26, WorkerPool* pool = nullptr);
