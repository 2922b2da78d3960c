#!/usr/bin/python3
"""Writes a terrain model (DEM) for the bundled sample export from its ground lines.

    scripts/make_sample_dem.py LAYERS.gpkg OUT.tif [CELL]

LAYERS.gpkg is what `vadrel-map layers examples/river.sdf` writes. The DEM is GDAL's
linear grid interpolation (a Delaunay triangulation) of

- every vertex of the ground_lines layer: the cross sections' SurfaceLine points (X, Y
  and the ground elevation), so the DEM passes through the export's own ground points
  and is planar between them;
- and, beyond the cut lines, points of a lattice (every LATTICE cells) whose elevation
  goes on the way the ground lines rise: the bed of the nearest river point (the lowest
  ground point of the sections, by station along the reaches) plus the rise with the
  distance from the river that a quadratic fitted to the outer halves of the ground
  lines gives, straight on beyond the farthest ground point. The valley walls go on
  smoothly on either side.

The grid covers the ground lines with a margin, in cells of CELL map units (default
10, the sample's US survey feet), in the layers' coordinate system: Float32, tiled,
DEFLATE with the floating-point predictor. Run it with /usr/bin/python3 (it needs
Debian's python3-gdal and python3-numpy).
"""

import math
import sys

import numpy
from osgeo import gdal, ogr

gdal.UseExceptions()
ogr.UseExceptions()

MARGIN = 300.0  # map units around the ground lines
LATTICE = 10    # cells between lattice points
STEP = 25.0     # map units between the river points the lattice looks at


def river_points(reaches):
    """Points along every center line, STEP apart: x, y, reach key and station."""
    xs, ys, keys, stations = [], [], [], []
    for feature in reaches:
        line = feature.GetGeometryRef()
        key = (feature.GetField("stream"), feature.GetField("reach"))
        vertices = [line.GetPoint(i) for i in range(line.GetPointCount())]
        measures = [line.GetM(i) for i in range(line.GetPointCount())]
        for (x0, y0, *_), (x1, y1, *_), m0, m1 in zip(vertices, vertices[1:], measures,
                                                      measures[1:]):
            count = max(1, int(math.hypot(x1 - x0, y1 - y0) / STEP))
            for k in range(count):
                t = k / count
                xs.append(x0 + t * (x1 - x0))
                ys.append(y0 + t * (y1 - y0))
                keys.append(key)
                stations.append(m0 + t * (m1 - m0))
    return numpy.array(xs), numpy.array(ys), keys, numpy.array(stations)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    layers, out = sys.argv[1], sys.argv[2]
    cell = float(sys.argv[3]) if len(sys.argv) == 4 else 10.0
    source = ogr.Open(layers)
    ground = source.GetLayerByName("ground_lines")
    if ground is None or ground.GetFeatureCount() == 0:
        sys.exit(f"{layers}: no ground_lines to make a DEM from")
    srs = ground.GetSpatialRef()
    xmin, xmax, ymin, ymax = ground.GetExtent()
    xmin, ymax = xmin - MARGIN, ymax + MARGIN
    width = int((xmax + MARGIN - xmin) / cell) + 1
    height = int((ymax - ymin + MARGIN) / cell) + 1

    # The ground points; per reach the bed by station; the rise of the ground
    # with the distance from each section's lowest point.
    points = []
    beds = {}
    distances, rises = [], []
    for feature in ground:
        line = feature.GetGeometryRef().GetPoints()
        station = feature.GetField("station")
        if len(line) < 2 or station is None:
            continue
        points += line
        bed = min(line, key=lambda p: p[2])
        key = (feature.GetField("stream"), feature.GetField("reach"))
        beds.setdefault(key, []).append((station, bed[2]))
        for x, y, z in line:
            distances.append(math.hypot(x - bed[0], y - bed[1]))
            rises.append(z - bed[2])
    distances, rises = numpy.array(distances), numpy.array(rises)
    farthest = distances.max()
    outer = distances >= farthest / 2
    rise = numpy.poly1d(numpy.polyfit(distances[outer], rises[outer], 2))
    wall = rise.deriv()(farthest)

    # The lattice beyond the cut lines.
    river_x, river_y, river_keys, river_stations = river_points(source.GetLayerByName("reaches"))
    for key in beds:
        beds[key].sort()
    # Lattice points on the grid's edges too, so that no cell lies beyond them.
    for row in list(range(0, height, LATTICE)) + [height]:
        for col in list(range(0, width, LATTICE)) + [width]:
            x, y = xmin + col * cell, ymax - row * cell
            d = numpy.hypot(river_x - x, river_y - y)
            nearest = int(d.argmin())
            a = d[nearest]
            if a < farthest + LATTICE * cell / 2:
                continue
            stations, bed_levels = zip(*beds[river_keys[nearest]])
            bed = numpy.interp(river_stations[nearest], stations, bed_levels)
            points.append((x, y, bed + rise(farthest) + wall * (a - farthest)))

    data = gdal.GetDriverByName("Memory").Create("", 0, 0, 0, gdal.GDT_Unknown)
    layer = data.CreateLayer("points", srs, ogr.wkbPoint25D)
    for x, y, z in points:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POINT Z ({x!r} {y!r} {z!r})"))
        layer.CreateFeature(feature)
    gdal.Grid(out, data, format="GTiff", algorithm="linear:radius=-1:nodata=-9999",
              outputBounds=[xmin, ymax - height * cell, xmin + width * cell, ymax],
              width=width, height=height, outputType=gdal.GDT_Float32, outputSRS=srs,
              creationOptions=["TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3"])
    print(f"{out}: {width} x {height} cells of {cell:g} map units")


if __name__ == "__main__":
    main()
