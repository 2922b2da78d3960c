#!/usr/bin/python3
"""A small test region: models along one straight valley, terrain as tiles.

    make_region.py OUTDIR

The ground falls 1 m per km along the valley (eastwards) and rises 1 m per 20 m
away from its axis; cells of 5 m, EPSG:26915 (NAD83 / UTM zone 15N). Each model
is a RIZ2ARO document with one reach and a cross section every 50 m over its
stretch of the valley, its water surface a constant height above the axis (its
first profile) and 1 m more (its second): the depth at a cell is that height
less 0.05 times the cell's distance from the axis. Its velocity is the same
across every cut line and in both profiles (VELOCITY), so that each model's
velocity grid holds that one value wherever it is wet. Writes OUTDIR/tiles/tile_N.tif
(four tiles side by side) and OUTDIR/MODEL.xml for the models of MODELS; the
test writes the manifest. Run with /usr/bin/python3 (python3-gdal, numpy).
"""

import os
import sys

import numpy
from osgeo import gdal, osr

gdal.UseExceptions()

X0, Y0 = 500000.0, 4400000.0  # the region's upper left corner
CELL, WIDTH, HEIGHT = 5.0, 3000.0, 400.0
AXIS = Y0 - HEIGHT / 2
TILES = 4
EPSG = 26915
# id -> (first and last distance along the valley, height of the first profile)
MODELS = {
    "m1": (100.0, 700.0, 2.0),
    "m2": (600.0, 1300.0, 3.0),   # overlaps m1, deeper
    "m3": (1200.0, 1800.0, 1.5),  # overlaps m2, shallower; a gap follows to m4
    "m4": (2100.0, 2800.0, 2.5),
}
# A model that the test first gives a broken export, then this one.
LATE_MODEL = ("m5", (2700.0, 2950.0, 1.0))
# id -> velocity (m/s): slower in the deeper models, so that the deeper water
# and the higher hazard class or velocity are not always the same model's.
VELOCITY = {"m1": 3.0, "m2": 0.5, "m3": 1.0, "m4": 1.5, "m5": 0.75}


def ground(x, y):
    return 100.0 - 0.001 * (x - X0) + 0.05 * numpy.abs(y - AXIS)


def write_tiles(folder):
    os.makedirs(folder, exist_ok=True)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(EPSG)
    columns, rows = int(WIDTH / CELL), int(HEIGHT / CELL)
    per_tile = columns // TILES
    for n in range(TILES):
        left = X0 + n * per_tile * CELL
        x = left + (numpy.arange(per_tile) + 0.5) * CELL
        y = Y0 - (numpy.arange(rows) + 0.5) * CELL
        z = ground(x[None, :], y[:, None]).astype(numpy.float32)
        tile = gdal.GetDriverByName("GTiff").Create(
            os.path.join(folder, f"tile_{n}.tif"), per_tile, rows, 1, gdal.GDT_Float32,
            ["COMPRESS=DEFLATE"])
        tile.SetGeoTransform((left, CELL, 0.0, Y0, 0.0, -CELL))
        tile.SetSpatialRef(srs)
        tile.GetRasterBand(1).SetNoDataValue(-9999)
        tile.GetRasterBand(1).WriteArray(z)
        tile = None


def model_document(model_id, start, end, height, velocity=None):
    profiles = [("P001", "PF_1", "PF 1", height), ("P002", "PF_2", "PF 2", height + 1.0)]
    along = numpy.arange(start, end + 1e-9, 50.0)
    lines = ['<?xml version="1.0"?>', "<RIZ2ARO>", "<Header>",
             f"<PROJECTTITLE>Valley {model_id}</PROJECTTITLE>",
             f'<Profiles NumberOf="{len(profiles)}">']
    lines += [f'<Profile ID="{i}" Alias="{a}" Description="{d}"/>' for i, a, d, _ in profiles]
    lines += ["</Profiles>", "<MapProjection>UTM</MapProjection>",
              "<ProjectionZone>15N</ProjectionZone>", "<Datum>NAD83</Datum>",
              "<MapUnits>SI</MapUnits>", "</Header>", "<StreamNetwork>", "<Reach>",
              "<StreamID>Valley</StreamID>", f"<ReachID>{model_id}</ReachID>",
              "<FromPoint>1</FromPoint>", "<ToPoint>2</ToPoint>", "<CenterLine>", "<Part>"]
    lines += [f'<Point X="{X0 + a:.3f}" Y="{AXIS:.3f}" Z="0" Station="{end - a:.1f}"/>'
              for a in along]
    lines += ["</Part>", "</CenterLine>", "</Reach>", "</StreamNetwork>", "<CrossSections>"]
    for a in along:
        base = 100.0 - 0.001 * a
        lines += ["<CrossSection>", "<StreamID>Valley</StreamID>",
                  f"<ReachID>{model_id}</ReachID>", "<Interp>N</Interp>",
                  f"<Station>{end - a:.1f}</Station>", "<CutLine>", "<Part>",
                  f'<Point X="{X0 + a:.3f}" Y="{AXIS + 150:.3f}"/>',
                  f'<Point X="{X0 + a:.3f}" Y="{AXIS - 150:.3f}"/>',
                  "</Part>", "</CutLine>", "<WaterElevations>"]
        lines += [f'<WaterElevation ProfileID="{i}" Value="{base + h:.3f}" />'
                  for i, _, _, h in profiles]
        lines += ["</WaterElevations>"]
        if velocity is not None:
            lines.append("<Velocities>")
            for i, _, _, _ in profiles:
                lines += [f'<VelocityValues ProfileID="{i}">',
                          f'<Velocity AlongF="0" V="{velocity}"/>',
                          f'<Velocity AlongF="1" V="{velocity}"/>', "</VelocityValues>"]
            lines.append("</Velocities>")
        lines.append("</CrossSection>")
    lines += ["</CrossSections>", "</RIZ2ARO>"]
    return "".join(line + "\r\n" for line in lines)


def write_model(folder, model_id, stretch, velocity=None):
    path = os.path.join(folder, f"{model_id}.xml")
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(model_document(model_id, *stretch, velocity=VELOCITY.get(model_id)
                                 if velocity is None else velocity))
    return path


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    write_tiles(os.path.join(folder, "tiles"))
    for model_id, stretch in MODELS.items():
        write_model(folder, model_id, stretch)


if __name__ == "__main__":
    main()
