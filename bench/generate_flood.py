#!/usr/bin/python3
"""Writes the inputs of the flood-map benchmark: a terrain model and a model on it.

    generate_flood.py MEGACELLS OUTDIR

A valley with a meandering river across a DEM of about MEGACELLS million 1 m cells
(6:5, north up, UTM zone 15N), and the river's model. Writes into OUTDIR:

- dem.tif: Float32, tiled 512 x 512, DEFLATE with the floating-point predictor; the
  ground falls 1 m per km along the valley, a channel 3 m deep and 30 m wide, banks
  rising away from it, a gentle ripple over all and a roughness of a few centimetres,
  in whole centimetres as survey DEMs hold them (so it compresses about as they do);
- model.xml: a RIZ2ARO document with one reach, a cross section every 100 m along
  it (cut lines 800 m long with 33 points, banks at the channel's edges), three
  profiles (4, 6 and 8 m above the river's base) with their velocities along each
  cut line (fastest mid-channel: 1.5, 2 and 2.5 m/s, falling to nothing at the
  water's edge), and the bounds of each;
- points.gpkg: every cut-line point with its water surface (field wse) for the
  last profile (the widest flood), and bounds.geojson: its bounds; what the
  GDAL-tools pipeline reads.

The same MEGACELLS give the same files. Run it with /usr/bin/python3 (Debian's
python3-gdal and python3-numpy).
"""

import json
import math
import os
import sys

import numpy
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

X0, Y0 = 400000.0, 4500000.0  # the DEM's upper left corner
Z0, SLOPE = 200.0, 0.001
HALF_CUT, CUT_POINTS, SPACING = 400.0, 33, 100.0
VELOCITY_POINTS = 41
PROFILES = [("P001", "PF_1", "PF 1", 4.0), ("P002", "PF_2", "PF 2", 6.0),
            ("P003", "PF_3", "PF 3", 8.0)]


class River:
    """The centre line y = c(x) (from the DEM's top), a gentle meander."""

    def __init__(self, width, height):
        self.middle, self.amplitude = height / 2, height / 8
        self.wave = width / 1.2

    def y(self, x):
        return self.middle + self.amplitude * numpy.sin(2 * math.pi * x / self.wave)

    def slope(self, x):
        return self.amplitude * 2 * math.pi / self.wave * numpy.cos(2 * math.pi * x / self.wave)


def rise(d):
    """The ground above the river's base at distance d from the centre line."""
    d = numpy.abs(d)
    inside = 3 * (d / 15) ** 2
    outside = 3 + 0.015 * (d - 15) + 3e-5 * (d - 15) ** 2
    return numpy.where(d < 15, inside, outside)


def reach_of(depth):
    """How far from the centre line the water `depth` above the base reaches."""
    # rise(d) = depth beyond the channel: 3e-5 e^2 + 0.015 e + 3 - depth = 0.
    e = (-0.015 + math.sqrt(0.015 ** 2 + 4 * 3e-5 * (depth - 3))) / (2 * 3e-5)
    return 15 + e


def write_dem(path, width, height, river):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32615)
    dem = gdal.GetDriverByName("GTiff").Create(
        path, width, height, 1, gdal.GDT_Float32,
        ["TILED=YES", "BLOCKXSIZE=512", "BLOCKYSIZE=512", "COMPRESS=DEFLATE", "PREDICTOR=3",
         "BIGTIFF=IF_SAFER"])
    dem.SetGeoTransform((X0, 1.0, 0.0, Y0, 0.0, -1.0))
    dem.SetSpatialRef(srs)
    band = dem.GetRasterBand(1)
    x = numpy.arange(width, dtype=numpy.float64) + 0.5
    centre, slope = river.y(x), river.slope(x)
    across = 1 / numpy.sqrt(1 + slope ** 2)  # perpendicular distance per row of offset
    noise = numpy.random.default_rng(1907)
    for row0 in range(0, height, 512):
        rows = min(512, height - row0)
        y = numpy.arange(row0, row0 + rows, dtype=numpy.float64)[:, None] + 0.5
        d = (y - centre[None, :]) * across[None, :]
        ripple = 0.3 * numpy.sin(x / 37.0)[None, :] * numpy.cos(y / 53.0) + \
            0.2 * numpy.sin((x[None, :] + y) / 91.0)
        z = Z0 - SLOPE * x[None, :] + rise(d) + ripple + noise.normal(0, 0.03, d.shape)
        band.WriteArray((numpy.round(z * 100) / 100).astype(numpy.float32), 0, row0)
    dem = None


def write_points(path, points):
    if os.path.exists(path):
        os.remove(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32615)
    data = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = data.CreateLayer("points", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("wse", ogr.OFTReal))
    layer.StartTransaction()
    for x, y, wse in points:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POINT ({x!r} {y!r})"))
        feature["wse"] = wse
        layer.CreateFeature(feature)
    layer.CommitTransaction()


def sections(width, river):
    """Centre, unit normal (to the left bank) and station of each cross section."""
    out = []
    step = 1.0
    # Far enough from the DEM's sides that the cut lines stay on it.
    xs = numpy.arange(HALF_CUT, width - HALF_CUT, step)
    lengths = numpy.concatenate([[0.0], numpy.cumsum(numpy.sqrt(1 + river.slope(xs) ** 2) * step)])
    total = lengths[-1]
    for along in numpy.arange(0.0, total, SPACING):
        i = min(int(numpy.searchsorted(lengths, along)), len(xs) - 1)
        x = xs[i]
        y = float(river.y(x))
        slope = float(river.slope(x))
        norm = math.hypot(1, slope)
        # Downstream is +x; rows grow southwards, so map y = Y0 - row.
        tx, ty = 1 / norm, -slope / norm
        out.append(((X0 + x, Y0 - y), (-ty, tx), total - along, x))
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cells = float(sys.argv[1]) * 1e6
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    width = int(math.sqrt(cells * 6 / 5))
    height = int(cells / width) + 1
    river = River(width, height)
    write_dem(os.path.join(folder, "dem.tif"), width, height, river)

    cuts = sections(width, river)
    lines = ['<?xml version="1.0"?>', "<RIZ2ARO>", "<Header>",
             f'<Profiles NumberOf="{len(PROFILES)}">']
    lines += [f'<Profile ID="{i}" Alias="{a}" Description="{d}"/>' for i, a, d, _ in PROFILES]
    lines += ["</Profiles>", "<MapProjection>UTM</MapProjection>",
              "<ProjectionZone>15N</ProjectionZone>", "<Datum>NAD83</Datum>",
              "<MapUnits>SI</MapUnits>", "<VerticalDatum>NAVD88</VerticalDatum>", "</Header>",
              "<StreamNetwork>", "<Reach>", "<StreamID>Bench River</StreamID>",
              "<ReachID>Main</ReachID>", "<FromPoint>1</FromPoint>", "<ToPoint>2</ToPoint>",
              "<CenterLine>", "<Part>"]
    lines += [f'<Point X="{c[0]:.3f}" Y="{c[1]:.3f}" Z="0" Station="{s:.1f}"/>'
              for c, _, s, _ in cuts]
    lines += ["</Part>", "</CenterLine>", "</Reach>", "</StreamNetwork>", "<CrossSections>"]
    offsets = numpy.linspace(HALF_CUT, -HALF_CUT, CUT_POINTS)
    points = []
    bank = 15 / (2 * HALF_CUT)
    for (cx, cy), (nx, ny), station, x in cuts:
        base = Z0 - SLOPE * x
        lines += ["<CrossSection>", "<StreamID>Bench River</StreamID>", "<ReachID>Main</ReachID>",
                  "<Interp>N</Interp>", f"<Station>{station:.1f}</Station>", "<CutLine>",
                  "<Part>"]
        for o in offsets:
            px, py = cx + nx * o, cy + ny * o
            lines.append(f'<Point X="{px:.3f}" Y="{py:.3f}"/>')
            points.append((px, py, base + PROFILES[-1][3]))
        lines += ["</Part>", "</CutLine>",
                  f'<BankPositions LeftBank="{0.5 - bank:.4f}" RightBank=" {0.5 + bank:.4f}" />',
                  "<WaterElevations>"]
        lines += [f'<WaterElevation ProfileID="{i}" Value="{base + h:.2f}" />'
                  for i, _, _, h in PROFILES]
        lines += ["</WaterElevations>", "<Velocities>"]
        for i, _, _, h in PROFILES:
            lines.append(f'<VelocityValues ProfileID="{i}">')
            fastest, edge = 0.5 + 0.25 * h, reach_of(h)
            for k in range(VELOCITY_POINTS):
                along = k / (VELOCITY_POINTS - 1)
                d = abs(along - 0.5) * 2 * HALF_CUT
                v = fastest * max(0.0, 1 - (d / edge) ** 2)
                lines.append(f'<Velocity AlongF="{along:.4f}" V="{v:.2f}"/>')
            lines.append("</VelocityValues>")
        lines += ["</Velocities>", "</CrossSection>"]
    lines += ["</CrossSections>", "<Boundaries>"]
    bounds = {}
    for i, a, d, h in PROFILES:
        half = min(reach_of(h) + 5, HALF_CUT)
        left = [(cx + nx * half, cy + ny * half) for (cx, cy), (nx, ny), _, _ in cuts]
        right = [(cx - nx * half, cy - ny * half) for (cx, cy), (nx, ny), _, _ in cuts]
        ring = left + right[::-1]
        bounds[i] = ring + ring[:1]
        lines += ["<ProfileLimits>", f'<Profile ID="{i}" Alias="{a}" Description="{d}"/>',
                  "<Polygons>", "<Polygon>", "<Part>"]
        lines += [f'<Point X="{px:.3f}" Y="{py:.3f}"/>' for px, py in ring]
        lines += ["</Part>", "</Polygon>", "</Polygons>", "</ProfileLimits>"]
    lines += ["</Boundaries>", "</RIZ2ARO>"]
    with open(os.path.join(folder, "model.xml"), "w", encoding="utf-8", newline="") as out:
        out.write("".join(line + "\r\n" for line in lines))
    write_points(os.path.join(folder, "points.gpkg"), points)
    with open(os.path.join(folder, "bounds.geojson"), "w", encoding="utf-8") as out:
        json.dump({"type": "FeatureCollection",
                   "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32615"}},
                   "features": [{"type": "Feature", "properties": {"profile": PROFILES[-1][0]},
                                 "geometry": {"type": "Polygon",
                                              "coordinates": [bounds[PROFILES[-1][0]]]}}]}, out)
    print(f"{folder}: {width} x {height} cells, {len(cuts)} cross sections")


if __name__ == "__main__":
    main()
