#!/usr/bin/python3
"""The terrain of one model from a folder of tiles: a VRT of the tiles it touches.

    terrain.py LAYERS.gpkg TILE_FOLDER OUT.vrt

The model's extent is that of its cross sections' cut lines, reaches and bounds
(the layers vadrel-map layers wrote), grown by two cells of the tiles; a tile is
taken when its extent meets that. When the layers and the tiles name different
coordinate systems, the extent is transformed into the tiles' system; when one
names none, they are taken to be the same (as vadrel-map inundation takes them).
The VRT is written beside its name and renamed into place. Exit status 1 with one
line on standard error when no tile touches the model.
"""

import os
import sys
import tempfile

from osgeo import gdal, ogr, osr

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import floodmaps  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()

EXTENT_LAYERS = ("cross_sections", "reaches", "floodplain_bounds")


def model_extent(layers_path):
    """(minx, miny, maxx, maxy) of the model's geometry and its system (or None)."""
    source = ogr.Open(layers_path)
    box, srs = None, None
    for name in EXTENT_LAYERS:
        layer = source.GetLayerByName(name)
        if layer is None or layer.GetFeatureCount() == 0:
            continue
        minx, maxx, miny, maxy = layer.GetExtent()
        box = (minx, miny, maxx, maxy) if box is None else (
            min(box[0], minx), min(box[1], miny), max(box[2], maxx), max(box[3], maxy))
        srs = srs or layer.GetSpatialRef()
    if box is None:
        raise SystemExit(f"{os.path.basename(sys.argv[0])}: {layers_path}: the model has no "
                         "cross section, reach or bounds to place it on the terrain")
    return box, srs


def tile_extent(path):
    tile = gdal.Open(path)
    x0, dx, _, y0, _, dy = tile.GetGeoTransform()
    x1, y1 = x0 + dx * tile.RasterXSize, y0 + dy * tile.RasterYSize
    return (min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)), tile.GetSpatialRef(), abs(dx)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    layers_path, folder, out = sys.argv[1:]
    box, model_srs = model_extent(layers_path)
    tiles = floodmaps.tiles_of(folder)
    chosen = []
    for path in tiles:
        extent, tile_srs, cell = tile_extent(path)
        bounds = box
        if model_srs is not None and tile_srs is not None and not model_srs.IsSame(tile_srs):
            for srs in (model_srs, tile_srs):
                srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            bounds = osr.CoordinateTransformation(model_srs, tile_srs).TransformBounds(
                *box, 21)
        margin = 2 * cell
        if (extent[0] <= bounds[2] + margin and bounds[0] - margin <= extent[2] and
                extent[1] <= bounds[3] + margin and bounds[1] - margin <= extent[3]):
            chosen.append(path)
    if not chosen:
        sys.exit(f"{os.path.basename(sys.argv[0])}: no tile of {folder} touches the model "
                 f"(its extent {box[0]:.3f} {box[1]:.3f} {box[2]:.3f} {box[3]:.3f})")
    handle, scratch = tempfile.mkstemp(prefix=".terrain.", suffix=".vrt",
                                       dir=os.path.dirname(os.path.abspath(out)))
    os.close(handle)
    try:
        vrt = gdal.BuildVRT(scratch, chosen)
        del vrt  # closing it writes it
        os.replace(scratch, out)
    finally:
        if os.path.exists(scratch):
            os.remove(scratch)
    print(f"{out}: {len(chosen)} of {len(tiles)} tiles")


if __name__ == "__main__":
    main()
