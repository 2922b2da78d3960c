#!/usr/bin/python3
"""vadrel-map compare through the program, on maps whose scores are known exactly.

    compare_test.py VADREL_MAP

Builds depth grids and polygon maps with GDAL: a V-shaped valley (depth
2 - 0.1 |x - centre|, 40 cells wide) and the same valley moved 10 cells, so the
overlap is 30 of 50 columns (CSI 0.6, POD and FAR 0.75 and 0.25), on one grid,
on a coarser and offset grid, in another coordinate system, and as rectangles.
Reads the agreement grid back with GDAL and checks it with GDAL's
cloud-optimised GeoTIFF validator. Needs Debian's python3-gdal and python3-numpy
(run it with /usr/bin/python3); installs nothing.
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

VADREL_MAP = sys.argv[1]
HEADER = ("hits,misses,false_alarms,csi,pod,far,hits_area,misses_area,false_alarms_area,"
          "area_unit,mean_depth_difference,rms_depth_difference")
UTM = 32615  # WGS 84 / UTM zone 15N, metres
X0, Y0 = 500000.0, 4000000.0  # the top left corner of the grids
WIDTH, HEIGHT = 100, 50


def srs_of(epsg):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    return srs


def write_grid(path, values, transform, epsg=UTM, unit="m"):
    dataset = gdal.GetDriverByName("GTiff").Create(path, values.shape[1], values.shape[0], 1,
                                                   gdal.GDT_Float32)
    dataset.SetGeoTransform(transform)
    if epsg:
        dataset.SetSpatialRef(srs_of(epsg))
    band = dataset.GetRasterBand(1)
    band.SetNoDataValue(-9999)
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


def write_polygons(path, rectangles, epsg=UTM, profiles=None):
    """Rectangles (xmin, ymin, xmax, ymax) in metres from X0, Y0 - HEIGHT; with
    `profiles`, one feature per rectangle with the columns of a floodplain layer."""
    source = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = source.CreateLayer("floodplain" if profiles else "extent", srs_of(epsg) if epsg else None,
                               ogr.wkbMultiPolygon)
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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
