#!/usr/bin/python3
"""The GeoPackage that vadrel-map writes, checked with GDAL's own tools.

    gpkg_test.py VADREL_MAP DATA_DIR

Writes the layers of DATA_DIR/river_small.sdf, validates the GeoPackage with
GDAL's validator (osgeo_utils.samples.validate_gpkg, extra checks on, its
warnings taken as errors), and reads it back with OGR: layers and counts, a
few exact geometries and attributes, the coordinate system and the default
QGIS styles. Needs Debian's python3-gdal (run it with /usr/bin/python3);
installs nothing.
"""

import os
import pty
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from osgeo import ogr, osr
from osgeo_utils.samples import validate_gpkg

ogr.UseExceptions()
osr.UseExceptions()

VADREL_MAP, DATA_DIR = sys.argv[1], sys.argv[2]

COUNTS = {
    "endpoints": 2, "reaches": 1, "cross_sections": 4, "ground_lines": 3,
    "bank_points": 6, "bank_lines": 2, "water_extents": 4, "velocities": 5,
    "ineffective_positions": 1, "levee_points": 2, "levees": 1,
    "ineffective_areas": 1, "storage_areas": 2, "storage_area_volumes": 3,
    "storage_area_terrain": 3, "floodplain_bounds": 2, "profiles": 2, "model": 1,
}


class GeoPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.folder.name, "river.gpkg")
        run = subprocess.run(
            [VADREL_MAP, "layers", os.path.join(DATA_DIR, "river_small.sdf"), cls.path],
            capture_output=True, text=True, check=False)
        assert run.returncode == 0, run.stderr
        cls.stderr = run.stderr
        cls.dataset = ogr.Open(cls.path)

    @classmethod
    def tearDownClass(cls):
        cls.dataset = None
        cls.folder.cleanup()

    def layer(self, name):
        layer = self.dataset.GetLayerByName(name)
        layer.SetAttributeFilter(None)  # the layer object is shared by the tests
        layer.ResetReading()
        return layer

    def test_no_bar_off_a_terminal(self):
        self.assertEqual(self.stderr, "")

    def test_gdal_validates_it(self):
        errors = validate_gpkg.check(self.path, abort_at_first_error=False, extra_checks=True,
                                     warning_as_error=True)
        self.assertEqual(errors, [])

    def test_every_layer_and_its_count(self):
        names = [self.dataset.GetLayer(i).GetName() for i in range(self.dataset.GetLayerCount())]
        counts = {name: self.layer(name).GetFeatureCount() for name in names}
        styles = counts.pop("layer_styles")
        self.assertEqual(counts, COUNTS)
        self.assertEqual(styles, 15)  # every layer with geometry

    def test_geometry_types_and_coordinate_system(self):
        types = {"reaches": ogr.wkbLineStringM, "ground_lines": ogr.wkbLineString25D,
                 "storage_area_terrain": ogr.wkbPoint25D,
                 "floodplain_bounds": ogr.wkbMultiPolygon, "profiles": ogr.wkbNone}
        for name, geometry_type in types.items():
            self.assertEqual(self.layer(name).GetGeomType(), geometry_type, name)
        srs = self.layer("cross_sections").GetSpatialRef()
        self.assertEqual((srs.GetAuthorityName(None), srs.GetAuthorityCode(None)),
                         ("EPSG", "2272"))

    def test_fraction_points_and_bank_lines(self):
        banks = self.layer("bank_points")
        banks.SetAttributeFilter("station = 100 AND side = 'left'")
        bank = banks.GetNextFeature()  # keeps its geometry alive
        point = bank.GetGeometryRef()
        self.assertAlmostEqual(point.GetX(), 1136, places=9)
        self.assertAlmostEqual(point.GetY(), 2148, places=9)
        lines = self.layer("bank_lines")
        lines.SetAttributeFilter("side = 'left'")
        feature = lines.GetNextFeature()
        line = feature.GetGeometryRef()
        self.assertEqual([(round(x, 9), round(y, 9)) for x, y in line.GetPoints()],
                         [(1150, 2300), (1160, 2200), (1136, 2148)])

    def test_wide_profile_columns_and_nulls(self):
        layer = self.layer("cross_sections")
        definition = layer.GetLayerDefn()
        names = [definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())]
        self.assertEqual(names[-2:], ["PF 1", "Max WS - 100yr"])
        layer.SetAttributeFilter("station = 50")
        feature = layer.GetNextFeature()
        self.assertEqual(feature["Max WS - 100yr"], 101.5)
        self.assertTrue(feature.IsFieldNull("left_bank"))
        self.assertEqual(feature["station_text"], "50")

    def test_default_styles_for_qgis(self):
        styles = self.layer("layer_styles")
        styles.SetAttributeFilter("f_table_name = 'water_extents'")
        row = styles.GetNextFeature()
        self.assertEqual(row["f_geometry_column"], "geom")
        self.assertEqual(row["useAsDefault"], 1)
        qml = ElementTree.fromstring(row["styleQML"])
        options = {o.get("name"): o.get("value") for o in qml.iter("Option") if o.get("name")}
        self.assertEqual(options["line_color"], "31,120,230,255")  # blue


class NoCoordinateSystemTest(unittest.TestCase):
    """An export whose header names no system: the layers name GeoPackage's
    undefined Cartesian system (srs_id -1), never a geographic one, and the
    GeoPackage stays valid."""

    def test_undefined_cartesian_and_valid(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(DATA_DIR, "river_small.sdf"), newline="") as source:
                text = source.read().replace("STATEPLANE", "", 1)
            export = os.path.join(folder, "none.sdf")
            with open(export, "w", newline="") as target:
                target.write(text)
            path = os.path.join(folder, "none.gpkg")
            run = subprocess.run([VADREL_MAP, "layers", export, path],
                                 capture_output=True, text=True, check=False)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(validate_gpkg.check(path, abort_at_first_error=False,
                                                 extra_checks=True, warning_as_error=True), [])
            dataset = ogr.Open(path)
            rows = dataset.ExecuteSQL("SELECT DISTINCT srs_id FROM gpkg_geometry_columns")
            self.assertEqual([row.GetField(0) for row in rows], [-1])
            dataset.ReleaseResultSet(rows)
            srs = dataset.GetLayerByName("reaches").GetSpatialRef()
            self.assertFalse(srs.IsGeographic())
            self.assertFalse(srs.IsProjected())
            dataset = None


class SpatialIndexTest(unittest.TestCase):
    """The spatial indexes that vadrel-map writes whole hold what GDAL's own
    (-lco SPATIAL_INDEX=YES, filled row by row through SQLite) hold, pass
    SQLite's check, and are kept up to date by later edits through OGR. The
    export is large enough for trees of several levels (bench/generate_sdf.py,
    2 MB: some 46,000 velocity points)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        export = os.path.join(cls.folder.name, "model.sdf")
        generator = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                                 "generate_sdf.py")
        subprocess.run([sys.executable, generator, "2M", export], check=True,
                       capture_output=True)
        cls.paths = {}
        for name, options in (("packed", []), ("gdal", ["-lco", "SPATIAL_INDEX=YES"])):
            cls.paths[name] = os.path.join(cls.folder.name, name + ".gpkg")
            run = subprocess.run([VADREL_MAP, "layers", export, cls.paths[name], "-q"] + options,
                                 capture_output=True, text=True, check=False)
            assert run.returncode == 0, run.stderr

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @staticmethod
    def rows(path, sql):
        with sqlite3.connect(path) as connection:
            return connection.execute(sql).fetchall()

    def trees(self):
        return [row[0] for row in self.rows(
            self.paths["gdal"], "SELECT 'rtree_' || table_name || '_' || column_name "
            "FROM gpkg_extensions WHERE extension_name = 'gpkg_rtree_index'")]

    def test_same_entries_as_gdals_index_and_valid(self):
        trees = self.trees()
        self.assertEqual(len(trees), 15)
        for tree in trees:
            entries = "SELECT * FROM %s ORDER BY id" % tree
            self.assertEqual(self.rows(self.paths["packed"], entries),
                             self.rows(self.paths["gdal"], entries), tree)
            self.assertEqual(self.rows(self.paths["packed"], "SELECT rtreecheck('%s')" % tree),
                             [("ok",)], tree)
        depth = self.rows(self.paths["packed"], "SELECT substr(hex(data), 1, 4) FROM "
                          "rtree_velocities_geom_node WHERE nodeno = 1")
        self.assertEqual(depth, [("0002",)])  # root, inner nodes, leaves
        for name in ("packed", "gdal"):
            self.assertEqual(validate_gpkg.check(self.paths[name], abort_at_first_error=False,
                                                 extra_checks=True, warning_as_error=True), [])

    def test_edits_keep_the_index_up_to_date(self):
        path = os.path.join(self.folder.name, "edited.gpkg")
        shutil.copyfile(self.paths["packed"], path)
        dataset = ogr.Open(path, update=1)
        layer = dataset.GetLayerByName("velocities")
        layer.DeleteFeature(5)
        moved = layer.GetFeature(6)
        moved.SetGeometry(ogr.CreateGeometryFromWkt("POINT (10 20)"))
        layer.SetFeature(moved)
        added = ogr.Feature(layer.GetLayerDefn())
        added.SetGeometry(ogr.CreateGeometryFromWkt("POINT (30 40)"))
        layer.CreateFeature(added)
        added_fid = added.GetFID()
        layer = None
        dataset = None
        tree = "rtree_velocities_geom"
        self.assertEqual(self.rows(path, "SELECT rtreecheck('%s')" % tree), [("ok",)])
        self.assertEqual(self.rows(path, "SELECT count(*) FROM %s WHERE id = 5" % tree), [(0,)])
        self.assertEqual(self.rows(path, "SELECT minx, maxy FROM %s WHERE id IN (6, %d) "
                                   "ORDER BY id" % (tree, added_fid)), [(10.0, 20.0), (30.0, 40.0)])
        self.assertEqual(self.rows(path, "SELECT count(*) FROM %s" % tree),
                         self.rows(path, "SELECT count(*) FROM velocities"))


def stderr_on_terminal(arguments):
    """What vadrel-map writes to stderr when stderr is a terminal."""
    main, sub = pty.openpty()
    run = subprocess.run([VADREL_MAP] + arguments, stdout=subprocess.DEVNULL, stderr=sub,
                         check=False)
    os.close(sub)
    text = b""
    while True:
        try:
            piece = os.read(main, 4096)
        except OSError:  # the terminal's other side is closed and drained
            break
        if not piece:
            break
        text += piece
    os.close(main)
    assert run.returncode == 0, text
    return text.decode()


class ProgressTest(unittest.TestCase):
    """A progress bar on stderr only when it is a terminal and -q is not given."""

    def test_bar_only_on_a_terminal(self):
        with tempfile.TemporaryDirectory() as folder:
            export = os.path.join(DATA_DIR, "river_small.sdf")
            path = os.path.join(folder, "river.gpkg")
            shown = stderr_on_terminal(["layers", export, path])
            self.assertIn("%  reading " + export, shown)
            self.assertIn("80%  finishing " + path, shown)
            self.assertTrue(shown.startswith("\r["), shown)
            self.assertTrue(shown.endswith("\r\n"), shown)  # the terminal's line end
            self.assertEqual(stderr_on_terminal(["layers", "-q", export, path, "--overwrite"]),
                             "")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
