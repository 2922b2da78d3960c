#!/usr/bin/python3
"""vadrel-map compare through the program, on maps whose scores are known exactly.

    compare_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

Builds depth grids and polygon maps with GDAL: a V-shaped valley (depth
2 - 0.1 |x - centre|, 40 cells wide) and the same valley moved 10 cells, so the
overlap is 30 of 50 columns (CSI 0.6, POD and FAR 0.75 and 0.25), on one grid,
on a coarser and offset grid, in another coordinate system, and as rectangles;
GeoPackages with tables beside their layer, floodplain layers of several
profiles, grids of NaN and infinities, and a small VRT that declares a huge grid.
Then the program's own flood maps of the bundled sample: its floodplain.gpkg
against its depth grids. The scores and the agreement grid are the same on any
number of threads. Reads the agreement grid back with GDAL and checks it
with GDAL's cloud-optimised GeoTIFF validator. Needs Debian's python3-gdal and
python3-numpy (run it with /usr/bin/python3); installs nothing.
"""

import csv
import io
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy
from osgeo import gdal, ogr, osr
from osgeo_utils.samples import validate_cloud_optimized_geotiff

gdal.UseExceptions()
ogr.UseExceptions()

VADREL_MAP, SAMPLE, MAKE_DEM = sys.argv[1], sys.argv[2], sys.argv[3]
HEADER = ("hits,misses,false_alarms,csi,pod,far,hits_area,misses_area,false_alarms_area,"
          "area_unit,mean_depth_difference,rms_depth_difference")
UTM = 32615  # WGS 84 / UTM zone 15N, metres
X0, Y0 = 500000.0, 4000000.0  # the top left corner of the grids
WIDTH, HEIGHT = 100, 50


def srs_of(epsg):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    return srs


def write_grid(path, values, transform, epsg=UTM, unit="m", nodata=-9999):
    dataset = gdal.GetDriverByName("GTiff").Create(path, values.shape[1], values.shape[0], 1,
                                                   gdal.GDT_Float32)
    dataset.SetGeoTransform(transform)
    if epsg:
        dataset.SetSpatialRef(srs_of(epsg))
    band = dataset.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    band.SetUnitType(unit)
    band.WriteArray(values)
    dataset = None


def valley(centre, cell=1.0, width=WIDTH, height=HEIGHT, x0=X0, y0=Y0):
    """Depth 2 - 0.1 |x - centre| (x in cells of the 1 m grid from X0), dry
    beyond 20 cells: no data there."""
    columns = x0 + (numpy.arange(width) + 0.5) * cell - X0
    depth = 2 - 0.1 * numpy.abs(columns - centre)
    row = numpy.where(depth > 0, depth, -9999).astype(numpy.float32)
    return numpy.tile(row, (height, 1))


def write_polygons(path, rectangles, epsg=UTM, profiles=None, name=None):
    """Rectangles (xmin, ymin, xmax, ymax) in metres from X0, Y0 - HEIGHT; with
    `profiles`, one feature per rectangle with the columns of a floodplain layer.
    With `name`, a layer of that name is added to the GeoPackage `path`."""
    if name:
        source = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
    else:
        source = ogr.GetDriverByName("GPKG").CreateDataSource(path)
        name = "floodplain" if profiles else "extent"
    layer = source.CreateLayer(name, srs_of(epsg) if epsg else None, ogr.wkbMultiPolygon)
    if profiles:
        for name in ("profile_id", "alias", "description"):
            layer.CreateField(ogr.FieldDefn(name, ogr.OFTString))
    for i, (xmin, ymin, xmax, ymax) in enumerate(rectangles):
        feature = ogr.Feature(layer.GetLayerDefn())
        xmin, xmax = X0 + xmin, X0 + xmax
        ymin, ymax = Y0 - HEIGHT + ymin, Y0 - HEIGHT + ymax
        ring = f"{xmin} {ymin},{xmax} {ymin},{xmax} {ymax},{xmin} {ymax},{xmin} {ymin}"
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"MULTIPOLYGON((({ring})))"))
        if profiles:
            feature["profile_id"], feature["alias"], feature["description"] = profiles[i]
        layer.CreateFeature(feature)
    source = None


def add_tables(path, names):
    """Tables without geometry beside the layers of the GeoPackage `path`: one
    named layer_styles with the columns and a row as QGIS stores a style."""
    source = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE)
    for name in names:
        table = source.CreateLayer(name, None, ogr.wkbNone)
        columns = ("f_table_catalog", "f_table_schema", "f_table_name", "f_geometry_column",
                   "styleName", "styleQML", "styleSLD", "description", "owner", "ui")
        for column in columns:
            table.CreateField(ogr.FieldDefn(column, ogr.OFTString))
        table.CreateField(ogr.FieldDefn("useAsDefault", ogr.OFTInteger))
        row = ogr.Feature(table.GetLayerDefn())
        row["f_table_name"], row["f_geometry_column"], row["styleName"] = "extent", "geom", "blue"
        row["styleQML"], row["useAsDefault"] = "<qgis/>", 1
        table.CreateFeature(row)
    source = None


def write_vrt(path, source, width, height):
    """A VRT of a few hundred bytes that declares a grid of width x height cells
    over the first cells of `source`."""
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(f"""<VRTDataset rasterXSize="{width}" rasterYSize="{height}">
  <SRS>EPSG:{UTM}</SRS>
  <GeoTransform>{X0}, 1, 0, {Y0}, 0, -1</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1">
    <NoDataValue>-9999</NoDataValue>
    <SimpleSource>
      <SourceFilename relativeToVRT="0">{source}</SourceFilename>
      <SourceBand>1</SourceBand>
      <SrcRect xOff="0" yOff="0" xSize="{WIDTH}" ySize="{HEIGHT}"/>
      <DstRect xOff="0" yOff="0" xSize="{WIDTH}" ySize="{HEIGHT}"/>
    </SimpleSource>
  </VRTRasterBand>
</VRTDataset>
""")


def run(*arguments, status=0):
    result = subprocess.run([VADREL_MAP, "compare", *arguments], capture_output=True, text=True,
                            check=False)
    assert result.returncode == status, f"{arguments}: {result.returncode} {result.stderr}"
    return result


def scores(*arguments):
    result = run(*arguments, "--csv")
    lines = result.stdout.splitlines()
    assert lines[0] == HEADER, result.stdout
    assert len(lines) == 2, result.stdout
    return next(csv.DictReader(io.StringIO(result.stdout))), result.stderr


class CompareTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.a = cls.path("a.tif")
        cls.b = cls.path("b.tif")
        transform = [X0, 1, 0, Y0, 0, -1]
        write_grid(cls.a, valley(50), transform)
        write_grid(cls.b, valley(60), transform)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.folder.name, name)

    def assertShiftedValley(self, row, depths=True):
        # 30 of the 40 wet columns of each map overlap, on 50 rows of 1 m2.
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("1500", "500", "500"))
        self.assertEqual((row["csi"], row["pod"], row["far"]), ("0.600000", "0.750000", "0.250000"))
        self.assertEqual((row["hits_area"], row["misses_area"], row["false_alarms_area"]),
                         ("1500.00", "500.00", "500.00"))
        self.assertEqual(row["area_unit"], "m2")
        if depths:
            # B - A: -1 over 10 columns, -0.9 .. 0.9 over 10, +1 over 10.
            self.assertEqual(row["mean_depth_difference"], "0.0000")
            rms = math.sqrt((20 + 0.01 * 2 * (1 + 9 + 25 + 49 + 81)) / 30)
            self.assertEqual(row["rms_depth_difference"], f"{rms:.4f}")

    def test_identical_and_disjoint(self):
        row, _ = scores(self.a, self.a)
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("2000", "0", "0"))
        self.assertEqual((row["csi"], row["pod"], row["far"]), ("1.000000", "1.000000", "0.000000"))
        self.assertEqual((row["mean_depth_difference"], row["rms_depth_difference"]),
                         ("0.0000", "0.0000"))
        far = self.path("far.tif")
        write_grid(far, valley(95) * 0 + numpy.where(valley(5) > 0, 1, -9999).astype(numpy.float32),
                   [X0, 1, 0, Y0, 0, -1])
        row, _ = scores(far, self.b)
        self.assertEqual((row["hits"], row["csi"], row["pod"], row["far"]),
                         ("0", "0.000000", "0.000000", "1.000000"))
        self.assertEqual((row["mean_depth_difference"], row["rms_depth_difference"]), ("", ""))

    def test_shifted_valley(self):
        row, stderr = scores(self.a, self.b)
        self.assertShiftedValley(row)
        self.assertEqual(stderr, "")

    def test_table_on_stdout(self):
        result = run(self.a, self.b)
        self.assertIn("critical success index (CSI)          0.600000\n", result.stdout)
        self.assertIn("reference (A):  " + self.a, result.stdout)
        self.assertIn("RMS depth difference (B - A)", result.stdout)
        self.assertEqual(run(self.a, self.b, "-q").stdout, "")

    def test_coarser_offset_grid(self):
        # B on 2 m cells whose edges fall on A's even columns, reaching 5 m
        # beyond A at the top and the bottom: resampled to A's cells it is
        # the moved valley again (its depths at its own cell centres).
        coarse = self.path("coarse.tif")
        write_grid(coarse, valley(60, cell=2, width=50, height=30, y0=Y0 + 5),
                   [X0, 2, 0, Y0 + 5, 0, -2])
        row, _ = scores(self.a, coarse)
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("1500", "500", "500"))
        self.assertEqual(row["csi"], "0.600000")

    def test_other_coordinate_system(self):
        # B warped into longitude and latitude: compared on A's grid again,
        # it agrees with A up to the cells along the edges.
        geographic = self.path("geographic.tif")
        gdal.Warp(geographic, self.b, dstSRS="EPSG:4326", resampleAlg="near")
        row, stderr = scores(self.a, geographic)
        self.assertGreater(float(row["csi"]), 0.57)
        self.assertLess(abs(int(row["hits"]) - 1500), 60)
        self.assertEqual(stderr, "")
        # The other way round, the grid is in degrees: areas in square metres
        # on the ellipsoid, close to those of the metre grid.
        row, _ = scores(geographic, geographic)
        self.assertEqual(row["area_unit"], "m2")
        self.assertAlmostEqual(float(row["hits_area"]), 2000, delta=2000 * 0.05)

    def test_polygons_against_a_grid(self):
        # The reference's rectangle covers columns 40 to 80: A's valley is
        # wet in 30 to 70, so 30 columns are hits, 10 misses, 10 false alarms.
        extent = self.path("extent.gpkg")
        write_polygons(extent, [(40, 0, 80, 50)])
        row, stderr = scores(extent, self.a)
        self.assertShiftedValley(row, depths=False)
        self.assertEqual((row["mean_depth_difference"], row["rms_depth_difference"]), ("", ""))
        self.assertEqual(stderr, "")
        _, stderr = scores(extent, self.a, "--profile", "PF 1")
        self.assertIn("--profile PF 1 chooses nothing", stderr)

    def test_polygons_in_another_system(self):
        # Longitude and latitude around the grid (at 93 W, 36.1 N), taken into
        # its UTM zone: the whole grid is inside, so every dry cell of B is a
        # false alarm; far away, nothing overlaps.
        def degrees(path, west, east):
            source = ogr.GetDriverByName("GPKG").CreateDataSource(path)
            layer = source.CreateLayer("extent", srs_of(4326), ogr.wkbPolygon)
            feature = ogr.Feature(layer.GetLayerDefn())
            ring = f"{west} 36.0,{east} 36.0,{east} 36.3,{west} 36.3,{west} 36.0"
            feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POLYGON(({ring}))"))
            layer.CreateFeature(feature)
        around, away = self.path("around.gpkg"), self.path("away.gpkg")
        degrees(around, -93.1, -92.9)
        degrees(away, -80.1, -79.9)
        row, _ = scores(self.b, around)
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("2000", "0", "3000"))
        result = run(self.b, away, status=1)
        self.assertIn(f"{away}: does not overlap the grid of the comparison", result.stderr)

    def test_profile_of_a_floodplain_layer(self):
        floodplain = self.path("floodplain.gpkg")
        write_polygons(floodplain, [(0, 0, 10, 50), (40, 0, 80, 50)],
                       profiles=[("P001", "PF_1", "PF 1"), ("P002", "PF_2", "Max WS - 100yr")])
        result = run(self.a, floodplain, status=1)
        self.assertIn(floodplain + ": layer 'floodplain' holds the floodplains of 2 profiles "
                      "('P001', 'P002'): give --profile NAME", result.stderr)
        row, _ = scores(self.b, floodplain, "--profile", "Max WS - 100yr")
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("2000", "0", "0"))
        result = run(self.b, floodplain, "--profile", "PF 3", status=1)
        self.assertIn("has no profile 'PF 3'", result.stderr)

    def test_tables_beside_the_layer(self):
        # QGIS's layer_styles and other tables are no layers of the map: the
        # one spatial layer is taken without --layer.
        styled = self.path("styled.gpkg")
        write_polygons(styled, [(40, 0, 80, 50)])
        add_tables(styled, ["layer_styles", "notes"])
        row, stderr = scores(styled, self.a)
        self.assertShiftedValley(row, depths=False)
        self.assertEqual(stderr, "")
        # Several spatial layers: --layer, or --layer-a and --layer-b for one
        # map each; the tables are named only where a table was asked for.
        write_polygons(styled, [(0, 0, 10, 10)], name="site")
        result = run(styled, self.a, status=1)
        self.assertEqual(result.stderr, f"vadrel-map: {styled}: holds 2 spatial layers ('extent', "
                         "'site'): give --layer NAME (this map alone: --layer-a NAME)\n")
        row, _ = scores(self.a, styled, "--layer", "extent")
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("1500", "500", "500"))
        row, _ = scores(styled, styled, "--layer-a", "site", "--layer-b", "extent",
                        "--resolution", "1")
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("0", "100", "2000"))
        row, _ = scores(styled, styled, "--layer", "extent", "--layer-b", "site", "--resolution",
                        "1")
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("0", "2000", "100"))
        tables = self.path("tables.gpkg")
        gdal.GetDriverByName("GPKG").Create(tables, 0, 0, 0, gdal.GDT_Unknown)
        add_tables(tables, ["layer_styles"])
        cases = [
            ((styled, self.a, "--layer", "layer_styles"),
             f"{styled}: its layer 'layer_styles' is a table without geometry; its spatial layers: "
             "'extent', 'site'"),
            ((styled, self.a, "--layer", "roads"),
             f"{styled}: has no layer 'roads'; its spatial layers: 'extent', 'site'"),
            ((self.a, tables), f"{tables}: holds no spatial layer, only tables without geometry "
                               "('layer_styles'): not a flood map"),
            ((self.a, self.b, "--layer-b", "extent"),
             f"{self.b}: is a grid: --layer-b chooses polygons of a vector map"),
        ]
        for arguments, message in cases:
            self.assertEqual(run(*arguments, status=1).stderr, f"vadrel-map: {message}\n")

    def test_profile_per_map(self):
        # Two floodplain layers of several profiles each, on one grid of 1 m
        # cells over both: each map takes its own profile, or --profile's.
        first, second = self.path("plains_first.gpkg"), self.path("plains_second.gpkg")
        write_polygons(first, [(0, 0, 10, 50), (40, 0, 80, 50)],
                       profiles=[("P001", "PF_1", "PF 1"), ("P002", "Q100", "100yr")])
        write_polygons(second, [(5, 0, 15, 50), (30, 0, 80, 50), (0, 0, 100, 50)],
                       profiles=[("P001", "PF_1", "PF 1"), ("P002", "Q100", "100yr"),
                                 ("P003", "Q500", "500yr")])
        cases = [
            (("--profile", "PF 1"), ("250", "250", "250")),
            (("--profile-a", "PF 1", "--profile-b", "PF_1"), ("250", "250", "250")),
            (("--profile-a", "100yr", "--profile-b", "500yr"), ("2000", "0", "3000")),
            (("--profile", "PF 1", "--profile-b", "P003"), ("500", "0", "4500")),
            (("--profile", "Q100", "--profile-a", "PF 1"), ("0", "500", "2500")),
        ]
        for options, expected in cases:
            row, stderr = scores(first, second, "--resolution", "1", *options)
            self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), expected, options)
            self.assertEqual(stderr, "", options)
        extent = self.path("plain_extent.gpkg")
        write_polygons(extent, [(40, 0, 80, 50)])
        errors = [
            ((first, second, "--resolution", "1"),
             f"{first}: layer 'floodplain' holds the floodplains of 2 profiles ('P001', 'P002'): "
             "give --profile NAME (this map alone: --profile-a NAME)"),
            ((first, second, "--resolution", "1", "--profile-a", "PF 1"),
             f"{second}: layer 'floodplain' holds the floodplains of 3 profiles ('P001', 'P002', "
             "'P003'): give --profile NAME (this map alone: --profile-b NAME)"),
            ((first, second, "--resolution", "1", "--profile", "500yr"),
             f"{first}: layer 'floodplain' has no profile '500yr' (alias, description or ID); its "
             "profiles: 'P001', 'P002'"),
            ((self.a, first, "--profile-a", "PF 1"),
             f"{self.a}: is a grid: --profile-a chooses polygons of a vector map"),
            ((first, extent, "--resolution", "1", "--profile-a", "PF 1", "--profile-b", "PF 1"),
             f"{extent}: layer 'extent' has no profiles (no profile_id column: not a floodplain "
             "layer): --profile-b PF 1 chooses nothing in it"),
        ]
        for arguments, message in errors:
            self.assertEqual(run(*arguments, status=1).stderr, f"vadrel-map: {message}\n")

    def test_cell_limit(self):
        # A VRT of a few hundred bytes that declares 10^10 cells is refused
        # before a cell is read, as A and as B, naming its sizes and the option;
        # any grid beyond --max-cells is, and a grid at the limit is taken.
        huge = self.path("huge.vrt")
        write_vrt(huge, self.a, 100000, 100000)
        self.assertLess(os.path.getsize(huge), 1000)
        declared = (f"{huge}: its grid has 100000 x 100000 = 10000000000 cells, more than "
                    "compare's limit of 1000000000 (--max-cells raises it)")
        first, second = self.path("limit_first.gpkg"), self.path("limit_second.gpkg")
        write_polygons(first, [(0, 0, 10, 10)])
        write_polygons(second, [(5, 0, 15, 10)])
        cases = [
            ((huge, self.b), declared),
            ((self.a, huge), declared),
            ((self.a, self.b, "--max-cells", "4999"),
             f"{self.a}: its grid has 100 x 50 = 5000 cells, more than compare's limit of 4999 "
             "(--max-cells raises it)"),
            ((first, second, "--resolution", "0.0001"),
             "--resolution 0.000100 makes a grid of 150000 x 100000 cells over the two maps, more "
             "than the limit of 1000000000: give a coarser resolution (or raise --max-cells)"),
        ]
        for arguments, message in cases:
            result = run(*arguments, status=1)
            self.assertEqual(result.stderr, f"vadrel-map: {message}\n", arguments)
            self.assertEqual(result.stdout, "")
        row, _ = scores(self.a, self.b, "--max-cells", "5000")
        self.assertShiftedValley(row)

    def test_nan_and_infinities_are_no_data(self):
        # B's dry cells hold NaN, +-inf and the lowest float, with no no-data
        # value declared: no data, one warning with their number, the scores
        # of the shifted valley. On A's grid and resampled from a coarser one.
        def undeclared(values):
            values = values.copy()
            values[values == -9999] = numpy.nan
            values[:, 0:5], values[:, 5:10], values[:, 90:] = numpy.inf, -numpy.inf, -3.4e38
            return values
        same = self.path("nan_same.tif")
        write_grid(same, undeclared(valley(60)), [X0, 1, 0, Y0, 0, -1], nodata=None)
        coarse = self.path("nan_coarse.tif")
        write_grid(coarse, undeclared(valley(60, cell=2, width=50, height=30, y0=Y0 + 5)),
                   [X0, 2, 0, Y0 + 5, 0, -2], nodata=None)
        for path in (same, coarse):
            row, stderr = scores(self.a, path)
            # The coarse grid's depths are those at its own cell centres.
            self.assertShiftedValley(row, depths=path == same)
            self.assertEqual(stderr, f"vadrel-map: warning: {path}: 3000 cells on the grid of the "
                             "comparison hold NaN, +-inf or values at or beyond +-1e38 and it "
                             "declares no no-data value: they are taken as no data (dry)\n"
                             "vadrel-map: 1 warning\n")
        # With a no-data value declared, NaN beside it is no data too, unwarned.
        declared = self.path("nan_declared.tif")
        values = valley(60)
        values[:, 0:5] = numpy.nan
        write_grid(declared, values, [X0, 1, 0, Y0, 0, -1])
        row, stderr = scores(self.a, declared)
        self.assertShiftedValley(row)
        self.assertEqual(stderr, "")
        # A grid with no data at all is a map dry everywhere (a profile that
        # wets nothing is written so): scored, with a warning naming it; the
        # agreement grid is written.
        nan, infinite, empty = (self.path(n) for n in ("all_nan.tif", "all_inf.tif", "empty.tif"))
        shifted_nan = self.path("all_nan_shifted.tif")
        write_grid(nan, numpy.full((HEIGHT, WIDTH), numpy.nan, numpy.float32),
                   [X0, 1, 0, Y0, 0, -1], nodata=None)
        write_grid(shifted_nan, numpy.full((HEIGHT, WIDTH), numpy.nan, numpy.float32),
                   [X0 + 1, 1, 0, Y0, 0, -1], nodata=None)
        signs = numpy.where(numpy.arange(WIDTH) % 2 == 0, numpy.inf, -numpy.inf)
        write_grid(infinite, numpy.tile(signs.astype(numpy.float32), (HEIGHT, 1)),
                   [X0, 1, 0, Y0, 0, -1], nodata=None)
        write_grid(empty, numpy.full((HEIGHT, WIDTH), -9999, numpy.float32), [X0, 1, 0, Y0, 0, -1])
        wet = scores(self.a, self.a)[0]["hits"]
        all_values = ("all NaN, +-inf or values at or beyond +-1e38 without a declared no-data "
                      "value")
        dry = "): it counts as dry everywhere"
        out = self.path("empty_agreement.tif")
        cases = [
            ((self.a, nan), "misses", f"{nan}: no cell of it on the grid of the comparison holds "
                                      f"data (all 5000 are no data, {all_values}{dry}"),
            ((infinite, self.a), "false_alarms",
             f"{infinite}: no cell of it on the grid of the comparison holds data (all 5000 are "
             f"no data, {all_values}{dry}"),
            ((self.a, shifted_nan), "misses",
             f"{shifted_nan}: no cell of it on the grid of the comparison holds data (all 5000 are "
             f"no data, 4950 of them NaN, +-inf or values at or beyond +-1e38{dry}"),
            ((self.a, empty, "--out", out), "misses",
             f"{empty}: no cell of it on the grid of the comparison holds data (all 5000 are no "
             f"data{dry}"),
        ]
        for arguments, missed, message in cases:
            row, stderr = scores(*arguments)
            self.assertEqual((row["hits"], row[missed]), ("0", wet), arguments)
            self.assertEqual(stderr, f"vadrel-map: warning: {message}\nvadrel-map: 1 warning\n",
                             arguments)
        self.assertTrue(os.path.isfile(out))

    def test_two_polygon_maps(self):
        # Rectangles 10 x 10 and moved by 5: 50 of 150 cells of 1 m2 overlap.
        first, second = self.path("first.gpkg"), self.path("second.gpkg")
        write_polygons(first, [(0, 0, 10, 10)])
        write_polygons(second, [(5, 0, 15, 10)])
        row, _ = scores(first, second, "--resolution", "1")
        self.assertEqual((row["hits"], row["misses"], row["false_alarms"]), ("50", "50", "50"))
        self.assertEqual(row["csi"], "0.333333")
        row, _ = scores(first, second, "--resolution", "0.5")
        self.assertEqual((row["hits_area"], row["misses_area"]), ("50.00", "50.00"))
        result = run(first, second, status=1)
        self.assertIn("both maps are polygons: give --resolution R", result.stderr)

    def test_agreement_grid(self):
        out = self.path("agreement.tif")
        run(self.a, self.b, "--out", out, "-q")
        warnings, errors, _ = validate_cloud_optimized_geotiff.validate(out, full_check=True)
        self.assertEqual((warnings, errors), ([], []))
        dataset = gdal.Open(out)
        self.assertEqual(dataset.GetGeoTransform(), gdal.Open(self.a).GetGeoTransform())
        self.assertTrue(dataset.GetSpatialRef().IsSame(srs_of(UTM)))
        band = dataset.GetRasterBand(1)
        self.assertEqual(band.DataType, gdal.GDT_Byte)
        classes = band.ReadAsArray()
        wet_a, wet_b = valley(50) > 0, valley(60) > 0
        expected = numpy.select([wet_a & wet_b, wet_a, wet_b], [1, 2, 3], 0)
        self.assertTrue((classes == expected).all())
        self.assertEqual(band.GetColorInterpretation(), gdal.GCI_PaletteIndex)
        self.assertEqual(band.GetColorTable().GetColorEntry(1), (31, 120, 180, 255))
        self.assertEqual(band.GetMetadataItem("CLASS_3"), "only B wet (false alarm)")
        self.assertEqual(sorted(n for n in os.listdir(self.folder.name) if "agreement" in n),
                         ["agreement.tif"])
        # An existing grid stays as it is without --overwrite.
        before = os.stat(out)
        result = run(self.b, self.a, "--out", out, status=1)
        self.assertEqual(result.stderr,
                         f"vadrel-map: {out}: exists; give --overwrite to replace it\n")
        self.assertEqual(os.stat(out).st_mtime_ns, before.st_mtime_ns)
        run(self.b, self.a, "--out", out, "--overwrite", "-q")
        dataset = gdal.Open(out)  # kept while its band is read
        self.assertTrue((dataset.GetRasterBand(1).ReadAsArray() ==
                         numpy.select([wet_a & wet_b, wet_b, wet_a], [1, 2, 3], 0)).all())

    def test_the_thread_count_changes_nothing(self):
        # Grids of a million cells (several strips), noisy depths, the map B
        # in another coordinate system (warped) or as polygons: the scores,
        # to the last digit, and the agreement grid's bytes are the same on
        # one thread and on several.
        random = numpy.random.default_rng(7)
        size = 1000
        transform = [X0, 1, 0, Y0, 0, -1]
        depth = random.uniform(-1, 3, (size, size)).astype(numpy.float32)
        big_a, big_b = self.path("big-a.tif"), self.path("big-b.tif")
        write_grid(big_a, numpy.where(depth > 0, depth, -9999).astype(numpy.float32), transform)
        shifted = numpy.roll(depth, 3, axis=1) + random.normal(0, 0.1, (size, size))
        write_grid(big_b, numpy.where(shifted > 0, shifted, -9999).astype(numpy.float32),
                   transform)
        geographic = self.path("big-geographic.tif")
        gdal.Warp(geographic, big_b, dstSRS="EPSG:4326", resampleAlg="near")
        rectangles = self.path("big-extent.gpkg")
        write_polygons(rectangles, [(100, -900, 400, -100), (350, -600, 900, -50)])
        for maps in ((big_a, big_b), (big_a, geographic), (rectangles, big_b)):
            results = []
            for threads in ("1", "2", "5"):
                out = self.path(f"big-agreement-{threads}.tif")
                row, _ = scores(*maps, "--out", out, "--overwrite", "--threads", threads)
                with open(out, "rb") as stream:
                    results.append((row, stream.read()))
            self.assertGreater(int(results[0][0]["hits"]), 100000)
            for result in results[1:]:
                self.assertEqual(result[0], results[0][0], maps)
                self.assertTrue(result[1] == results[0][1], maps)

    def test_errors_name_the_file(self):
        missing = self.path("missing.tif")
        text = self.path("notes.txt")
        with open(text, "w", encoding="utf-8") as stream:
            stream.write("not a map\n")
        elsewhere = self.path("elsewhere.tif")
        write_grid(elsewhere, valley(50), [X0 + 10000, 1, 0, Y0, 0, -1])
        site = self.path("site.tif")
        dataset = gdal.GetDriverByName("GTiff").Create(site, 10, 10, 1, gdal.GDT_Float32)
        dataset.SetGeoTransform([X0, 1, 0, Y0, 0, -1])
        dataset.SetProjection('LOCAL_CS["site grid",UNIT["metre",1]]')
        dataset = None
        out = self.path("never.tif")
        cases = [
            ((self.a, site), f"{site}: GDAL knows no way from its coordinate system site grid "
                             "to EPSG:32615"),
            ((missing, self.b), f"{missing}: does not exist"),
            ((self.a, text), f"{text}: GDAL reads neither a grid nor polygons from it"),
            ((self.a, elsewhere), f"{elsewhere}: does not overlap the grid of the comparison"),
            ((self.a, self.b, "--out", self.a), f"{self.a}: is the input file itself"),
            ((self.a, self.b, "--out", self.b), f"{self.b}: is the input file itself"),
            ((self.a, missing, "--out", out), f"{missing}: does not exist"),
        ]
        for arguments, message in cases:
            result = run(*arguments, status=1)
            self.assertIn(message, result.stderr, arguments)
            self.assertEqual(result.stdout, "")
        self.assertFalse([n for n in os.listdir(self.folder.name) if "never" in n])

    def test_a_map_without_a_coordinate_system(self):
        bare = self.path("bare.tif")
        write_grid(bare, valley(60), [X0, 1, 0, Y0, 0, -1], epsg=None, unit="")
        row, stderr = scores(self.a, bare)
        self.assertShiftedValley(row)
        self.assertIn(f"{bare}: names no coordinate system", stderr)


class SampleCompareTest(unittest.TestCase):
    """The program's own flood maps of the bundled sample held against each other."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        work = cls.folder.name
        layers, dem = os.path.join(work, "river.gpkg"), os.path.join(work, "dem.tif")
        cls.flood = os.path.join(work, "flood")
        for command in ([VADREL_MAP, "layers", SAMPLE, layers, "-q"],
                        ["/usr/bin/python3", MAKE_DEM, layers, dem],
                        [VADREL_MAP, "inundation", SAMPLE, dem, cls.flood, "-q"]):
            subprocess.run(command, capture_output=True, check=True)
        cls.floodplain = os.path.join(cls.flood, "floodplain.gpkg")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def wet(self, stem):
        dataset = gdal.Open(os.path.join(self.flood, f"depth_{stem}.tif"))
        band = dataset.GetRasterBand(1)
        depth = band.ReadAsArray()
        return (depth != band.GetNoDataValue()) & (depth > 0)

    def test_floodplain_against_the_depth_grids(self):
        # floodplain.gpkg holds QGIS's layer_styles beside its layer; its
        # polygons are the wet cells of the depth grids, so each profile
        # agrees cell for cell with its own grid and nests in the rarer ones.
        dataset = gdal.OpenEx(self.floodplain)  # kept while its layers are read
        tables = [dataset.GetLayer(i).GetName() for i in range(dataset.GetLayerCount())]
        self.assertEqual(sorted(tables), ["floodplain", "layer_styles"])
        dataset = None
        profiles = [("PF 1", "PF_1"), ("Max WS - 100yr", "Max_WS_-_100yr"),
                    ("Flood - 500 yr", "Flood_-_500_yr")]
        for profile, stem in profiles:
            depth = os.path.join(self.flood, f"depth_{stem}.tif")
            row, stderr = scores(self.floodplain, depth, "--profile", profile)
            wet = int(self.wet(stem).sum())
            self.assertGreater(wet, 1000)
            self.assertEqual((row["hits"], row["misses"], row["false_alarms"]),
                             (str(wet), "0", "0"), profile)
            self.assertEqual(stderr, "")
        rare = os.path.join(self.flood, "depth_Flood_-_500_yr.tif")
        row, _ = scores(self.floodplain, rare, "--profile-a", "PF 1")
        both = int((self.wet("PF_1") & self.wet("Flood_-_500_yr")).sum())
        only_b = int((~self.wet("PF_1") & self.wet("Flood_-_500_yr")).sum())
        self.assertEqual((row["hits"], row["false_alarms"]), (str(both), str(only_b)))
        result = run(self.floodplain, rare, status=1)
        self.assertIn("holds the floodplains of 3 profiles ('P001', 'P002', 'P003'): give "
                      "--profile NAME (this map alone: --profile-a NAME)", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
