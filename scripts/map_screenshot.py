#!/usr/bin/python3
"""Draws the map layers of a GeoPackage written by vadrel-map onto a PNG.

    scripts/map_screenshot.py LAYERS.gpkg OUT.png WIDTH [XMIN YMIN XMAX YMAX]

Each layer is rasterised with GDAL in the colours of its default QGIS style
(water in blue, cut lines and banks in red), lines and points widened to a
few pixels, onto a white image WIDTH pixels wide that covers the layers'
extent, or the window given in map units. Run it with /usr/bin/python3: it
needs Debian's python3-gdal. scripts/map-screenshot.sh adds the legend.
"""

import sys

from osgeo import gdal, ogr

gdal.UseExceptions()
ogr.UseExceptions()

# Drawn in this order: areas first, then lines, then points.
# (layer, RGBA fill colour, width in pixels: 0 fills the polygon)
LAYERS = [
    ("floodplain_bounds", (190, 215, 245), 0),
    ("storage_areas", (150, 200, 240), 0),
    ("ineffective_areas", (190, 190, 190), 0),
    ("water_extents", (31, 120, 230), 8),
    ("ground_lines", (140, 90, 40), 1),
    ("cross_sections", (215, 25, 28), 2),
    ("ineffective_positions", (90, 90, 90), 4),
    ("bank_lines", (215, 25, 28), 2),
    ("levees", (60, 120, 40), 3),
    ("reaches", (31, 78, 160), 3),
    ("velocities", (0, 60, 170), 5),
    ("bank_points", (160, 0, 0), 9),
    ("levee_points", (40, 90, 20), 9),
    ("storage_area_terrain", (140, 90, 40), 3),
    ("endpoints", (20, 20, 20), 8),
]


def widened(source, pixel):
    """The layer's geometries in memory, lines and points buffered to their width."""
    memory = ogr.GetDriverByName("Memory").CreateDataSource("")
    out = None
    for name, _, width in LAYERS:
        if name != source.GetName():
            continue
        out = memory.CreateLayer(name, source.GetSpatialRef(), ogr.wkbUnknown)
        for feature in source:
            geometry = feature.GetGeometryRef()
            if geometry is None:
                continue
            geometry = geometry.Clone()
            geometry.FlattenTo2D()
            if width > 0:
                geometry = geometry.Buffer(pixel * width / 2, 4)
            row = ogr.Feature(out.GetLayerDefn())
            row.SetGeometry(geometry)
            out.CreateFeature(row)
    return memory, out


def main():
    gpkg, png, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
    dataset = ogr.Open(gpkg)
    if len(sys.argv) == 8:
        x0, y0, x1, y1 = (float(value) for value in sys.argv[4:8])
    else:
        extent = None
        for name, _, _ in LAYERS:
            layer = dataset.GetLayerByName(name)
            if layer is None or layer.GetFeatureCount() == 0:
                continue
            x0, x1, y0, y1 = layer.GetExtent()
            extent = (x0, x1, y0, y1) if extent is None else (
                min(extent[0], x0), max(extent[1], x1), min(extent[2], y0), max(extent[3], y1))
        margin = 0.03 * max(extent[1] - extent[0], extent[3] - extent[2])
        x0, x1 = extent[0] - margin, extent[1] + margin
        y0, y1 = extent[2] - margin, extent[3] + margin
    pixel = (x1 - x0) / width
    height = int((y1 - y0) / pixel)

    image = gdal.GetDriverByName("MEM").Create("", width, height, 3, gdal.GDT_Byte)
    image.SetGeoTransform((x0, pixel, 0, y1, 0, -pixel))
    for band in (1, 2, 3):
        image.GetRasterBand(band).Fill(255)
    for name, colour, _ in LAYERS:
        layer = dataset.GetLayerByName(name)
        if layer is None:
            continue
        layer.SetSpatialFilterRect(x0, y0, x1, y1)
        memory, drawn = widened(layer, pixel)
        gdal.RasterizeLayer(image, [1, 2, 3], drawn, burn_values=list(colour),
                            options=["ALL_TOUCHED=TRUE"])
        memory = None
    gdal.GetDriverByName("PNG").CreateCopy(png, image)


if __name__ == "__main__":
    main()
