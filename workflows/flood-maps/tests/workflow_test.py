#!/usr/bin/python3
"""The flood-maps workflow run by snakemake on a small region it makes.

    workflow_test.py VADREL_MAP

Four models along one valley (make_region.py): m1 and m2 overlap, m2 and m3
overlap, a gap, then m4; terrain as four tiles; every model gives its profiles
annual chances, so the mosaics are named 1pct and 0.2pct. A fifth model m5 starts
with a broken export. The test runs `snakemake --cores 2 --keep-going` and checks:
m5 fails alone and the rest is merged (report, models layer); each mosaic's VRT
and cloud-optimised GeoTIFF hold the same values, equal to each model's own grid
where it is alone and the deepest where models overlap, no data in the gap; each
model reads only the tiles it touches; a rerun redoes only m5 and the merge; a run
after that does nothing; changing one export redoes that model and the merge only.
The comparison against a reference runs only when vadrel-map has compare.
Skips (exit status 77 for CTest) when snakemake is not installed. Run it with
/usr/bin/python3 (python3-gdal, numpy).
"""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy
from osgeo import gdal, ogr
from osgeo_utils.samples import validate_cloud_optimized_geotiff, validate_gpkg

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import floodmaps  # noqa: E402
import make_region  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()

SNAKEFILE = os.path.join(HERE, "..", "Snakefile")
VADREL_MAP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vadrel-map"
SNAKEMAKE = shutil.which("snakemake")
COMMANDS = floodmaps.subcommands(VADREL_MAP)
# The jobs of one model after its export changed, and of the merge after it.
REDO = {"layers": 1, "terrain": 1, "inundation": 1, "merge": 1, "all": 1,
        **({"project": 1} if "project" in COMMANDS else {})}
KEYS = ("1pct", "0.2pct")
NODATA = -9999


def snakemake(work, *arguments):
    return subprocess.run([SNAKEMAKE, "-s", SNAKEFILE, "--configfile", "config.yaml",
                           "--cores", "2", "--keep-going", *arguments],
                          cwd=work, capture_output=True, text=True, check=False)


def planned_jobs(result):
    """rule -> count from the 'Job stats' table of a dry run; {} when nothing to do."""
    counts = {}
    table = (result.stdout + result.stderr).split("Job stats:", 1)
    if len(table) < 2:
        return counts
    for line in table[1].splitlines():
        match = re.fullmatch(r"(\w+)\s+(\d+)(?:\s+\d+)*", line.strip())
        if match and match.group(1) != "total":
            counts[match.group(1)] = int(match.group(2))
        elif counts and not line.strip():
            break
    return counts


def read(path):
    dataset = gdal.Open(path)
    return dataset, dataset.GetRasterBand(1).ReadAsArray()


class WorkflowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        work = cls.work = cls.folder.name
        make_region.write_tiles(os.path.join(work, "tiles"))
        rows = ["model_id,export,terrain,chances"]
        for model_id, stretch in make_region.MODELS.items():
            make_region.write_model(work, model_id, stretch)
            rows.append(f"{model_id},{model_id}.xml,tiles,PF 1=1%;PF 2=0.2%")
        cls.late, cls.late_stretch = make_region.LATE_MODEL
        with open(os.path.join(work, f"{cls.late}.xml"), "w", encoding="utf-8") as out:
            out.write("this is not an export\n")
        rows.append(f"{cls.late},{cls.late}.xml,tiles,PF 1=0.01;PF_2=0.002")
        with open(os.path.join(work, "manifest.csv"), "w", encoding="utf-8") as out:
            out.write("\n".join(rows) + "\n")
        with open(os.path.join(work, "config.yaml"), "w", encoding="utf-8") as out:
            out.write(f"manifest: manifest.csv\noutput: out\nvadrel_map: {VADREL_MAP}\n"
                      "inundation_flags: [\"--no-preview\"]\n")
        cls.layout = floodmaps.Layout(os.path.join(work, "out"))
        cls.first = snakemake(work)
        cls.first_report = cls.text(os.path.join(cls.layout.region, "report.txt"))
        cls.first_models = cls.model_states()
        cls.rerun = planned_jobs(snakemake(work, "-n"))
        make_region.write_model(work, cls.late, cls.late_stretch)
        cls.second = snakemake(work)
        cls.nothing = snakemake(work, "-n")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @staticmethod
    def text(path):
        with open(path, encoding="utf-8") as stream:
            return stream.read()

    @classmethod
    def model_states(cls):
        source = ogr.Open(os.path.join(cls.layout.region, "floodplains.gpkg"))
        return {f["model_id"]: (f["status"], f["step"], f["error"], f.GetGeometryRef() is not None)
                for f in source.GetLayerByName("models")}

    def region(self, name):
        return os.path.join(self.layout.region, name)

    def test_a_broken_export_fails_its_model_alone(self):
        self.assertNotEqual(self.first.returncode, 0, self.first.stderr)
        states = self.first_models
        self.assertEqual({m: s[0] for m, s in states.items()},
                         {"m1": "ok", "m2": "ok", "m3": "ok", "m4": "ok", "m5": "failed"})
        status, step, error, has_footprint = states["m5"]
        self.assertEqual(step, "layers")
        self.assertIn("m5.xml", error)
        self.assertFalse(has_footprint)
        self.assertTrue(all(s[3] for m, s in states.items() if m != "m5"))
        self.assertIn("m5: failed in layers: ", self.first_report)
        self.assertIn("4 ok", self.first_report)
        self.assertIn("depth_1pct.tif, depth_1pct.vrt: 4 models (m1, m2, m3, m4)",
                      self.first_report)

    def test_a_rerun_redoes_only_the_failed_model_and_the_merge(self):
        self.assertEqual(self.rerun, REDO)
        self.assertEqual(self.second.returncode, 0, self.second.stderr)
        self.assertEqual({m: s[0] for m, s in self.model_states().items()},
                         dict.fromkeys(["m1", "m2", "m3", "m4", "m5"], "ok"))
        self.assertIn("Nothing to be done", self.nothing.stdout + self.nothing.stderr)

    def test_mosaics_are_the_deepest_of_the_models(self):
        for key in KEYS:
            name = f"depth_{key}"
            warnings, errors, _ = validate_cloud_optimized_geotiff.validate(
                self.region(f"{name}.tif"), full_check=True)
            self.assertEqual((warnings, errors), ([], []), name)
            cog, mosaic = read(self.region(f"{name}.tif"))
            vrt, through_vrt = read(self.region(f"{name}.vrt"))
            self.assertEqual(cog.GetGeoTransform(), vrt.GetGeoTransform())
            numpy.testing.assert_array_equal(mosaic, through_vrt)
            self.assertEqual(cog.GetRasterBand(1).GetNoDataValue(), NODATA)
            self.assertEqual(cog.GetRasterBand(1).GetUnitType(), "m")
            x0, dx, _, y0, _, dy = cog.GetGeoTransform()
            # Each model's own grid placed on the mosaic's cells.
            placed = {}
            for model_id in ("m1", "m2", "m3", "m4", "m5"):
                profile = "PF_1" if key == "1pct" else "PF_2"
                grid, values = read(os.path.join(self.layout.flood(model_id),
                                                 f"depth_{profile}.tif"))
                gx, _, _, gy, _, _ = grid.GetGeoTransform()
                col, row = round((gx - x0) / dx), round((gy - y0) / dy)
                full = numpy.full(mosaic.shape, numpy.nan)
                window = full[row:row + values.shape[0], col:col + values.shape[1]]
                window[...] = numpy.where(values == NODATA, numpy.nan,
                                          values)[:window.shape[0], :window.shape[1]]
                placed[model_id] = full
            stack = numpy.stack(list(placed.values()))
            wet = ~numpy.isnan(stack)
            counts = wet.sum(axis=0)
            expected = numpy.where(counts > 0, numpy.nanmax(numpy.where(wet, stack, -numpy.inf),
                                                            axis=0), NODATA)
            numpy.testing.assert_array_equal(mosaic, expected.astype(numpy.float32))
            self.assertTrue((counts >= 2).any(), "no overlap to check")
            alone = counts == 1
            for model_id, full in placed.items():
                mine = alone & ~numpy.isnan(full)
                self.assertTrue(mine.any(), model_id)
                numpy.testing.assert_array_equal(mosaic[mine], full[mine].astype(numpy.float32))
            # Where m1 and m2 are both wet the deeper m2 shows; between m3 and m4 the gap.
            both = ~numpy.isnan(placed["m1"]) & ~numpy.isnan(placed["m2"])
            self.assertTrue(both.any())
            numpy.testing.assert_array_equal(mosaic[both], placed["m2"][both].astype(numpy.float32))
            gap = slice(round((make_region.X0 + 1850 - x0) / dx),
                        round((make_region.X0 + 2050 - x0) / dx))
            self.assertTrue((mosaic[:, gap] == NODATA).all())

    def test_each_model_reads_only_the_tiles_it_touches(self):
        tiles_of = {}
        for model_id in ("m1", "m2", "m4"):
            vrt = gdal.Open(self.layout.model(model_id, "terrain.vrt"))
            tiles_of[model_id] = sorted(os.path.basename(f) for f in vrt.GetFileList()[1:])
        self.assertEqual(tiles_of, {"m1": ["tile_0.tif"], "m2": ["tile_0.tif", "tile_1.tif"],
                                    "m4": ["tile_2.tif", "tile_3.tif"]})

    def test_floodplains_summary_and_report(self):
        gpkg = self.region("floodplains.gpkg")
        self.assertEqual(validate_gpkg.check(gpkg, abort_at_first_error=False,
                                             extra_checks=True, warning_as_error=True), [])
        source = ogr.Open(gpkg)
        layer = source.GetLayerByName("floodplain")
        self.assertEqual(layer.GetSpatialRef().GetAuthorityCode(None), "26915")
        features = [(f["model_id"], f["profile_id"], f["mosaic"]) for f in layer]
        expected = [(m, p, k) for m in ("m1", "m2", "m3", "m4", "m5")
                    for p, k in (("P001", "1pct"), ("P002", "0.2pct"))]
        self.assertEqual(features, expected)
        with open(self.region("summary.csv"), encoding="utf-8", newline="") as stream:
            rows = list(csv.DictReader(stream))
        self.assertEqual(list(rows[0])[:2], ["model_id", "profile_id"])
        self.assertEqual(list(rows[0])[-1], "mosaic")
        self.assertEqual([(r["model_id"], r["profile_id"], r["mosaic"]) for r in rows], expected)
        for row in rows:
            summary = os.path.join(self.layout.flood(row["model_id"]), "summary.csv")
            with open(summary, encoding="utf-8", newline="") as stream:
                own = {r["profile_id"]: r for r in csv.DictReader(stream)}
            self.assertEqual(own[row["profile_id"]]["area_m2"], row["area_m2"])

    def sub_run(self, name, rows, settings=""):
        """A run of its own in WORK/NAME over the region's exports and tiles."""
        work = os.path.join(self.work, name)
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "manifest.csv"), "w", encoding="utf-8") as out:
            out.write("\n".join(rows) + "\n")
        with open(os.path.join(work, "config.yaml"), "w", encoding="utf-8") as out:
            out.write(f"manifest: manifest.csv\noutput: out\nvadrel_map: {VADREL_MAP}\n"
                      f"inundation_flags: [\"--no-preview\"]\n{settings}")
        result = snakemake(work)
        self.assertEqual(result.returncode, 0, result.stderr)
        return work, os.path.join(work, "out", "region")

    def test_grids_on_other_cells_are_warped_to_the_common_grid(self):
        # m4 on a terrain of its own: 10 m cells, shifted by 2.5 m.
        work = os.path.join(self.work, "coarse")
        os.mkdir(work)
        gdal.Warp(os.path.join(work, "coarse.tif"), [os.path.join(self.work, "tiles", t)
                                                     for t in ("tile_2.tif", "tile_3.tif")],
                  xRes=10, yRes=10, outputBounds=(make_region.X0 + 1502.5,
                                                  make_region.Y0 - 400,
                                                  make_region.X0 + 2992.5, make_region.Y0),
                  resampleAlg="bilinear")
        rows = ["model_id,export,terrain", f"m1,{self.work}/m1.xml,{self.work}/tiles",
                f"m4,{self.work}/m4.xml,{work}/coarse.tif"]
        # The first model's grid; then a target system and cell size for all.
        for name, settings, srs, cell, origin in (
                ("first", "", "26915", 5.0, (make_region.X0, make_region.Y0)),
                ("target", "target_crs: EPSG:32615\ntarget_resolution: 20\n", "32615", 20.0,
                 None)):
            with self.subTest(name):
                work, region = self.sub_run(os.path.join("coarse", name), rows, settings)
                mosaic, values = read(os.path.join(region, "depth_PF_1.tif"))
                x0, dx, _, y0, _, dy = mosaic.GetGeoTransform()
                self.assertEqual(mosaic.GetSpatialRef().GetAuthorityCode(None), srs)
                self.assertEqual((dx, dy), (cell, -cell))
                if origin:
                    self.assertEqual(((x0 - origin[0]) % cell, (origin[1] - y0) % cell), (0, 0))
                else:
                    self.assertEqual((x0 % cell, y0 % cell), (0, 0))
                warped = sorted(os.listdir(os.path.join(region, "warped")))
                self.assertEqual(warped, ["m4"] if name == "first" else ["m1", "m4"])
                # The deepest water of each model, on the axis: 2 m and 2.5 m, as
                # near as cells of 10 m (m4's terrain) or 20 m come to the axis.
                for model_id in ("m1", "m4"):
                    start, end, height = make_region.MODELS[model_id]
                    columns = slice(int((make_region.X0 + start + 50 - x0) / dx),
                                    int((make_region.X0 + end - 50 - x0) / dx))
                    stretch = values[:, columns]
                    self.assertAlmostEqual(float(stretch.max()), height,
                                           delta=0.03 * max(cell, 10))

    def test_velocity_takes_the_value_of_the_deeper_model(self):
        # Velocity grids beside the depth grids of m1 and m2 (10 and 20 times their
        # depth), merged again: where both are wet, m2's water is deeper.
        work, region = self.sub_run("velocity", [
            "model_id,export,terrain", f"m1,{self.work}/m1.xml,{self.work}/tiles",
            f"m2,{self.work}/m2.xml,{self.work}/tiles"])
        layout = floodmaps.Layout(os.path.join(work, "out"))
        for model_id, factor in (("m1", 10), ("m2", 20)):
            depth = os.path.join(layout.flood(model_id), "depth_PF_1.tif")
            velocity = gdal.Translate(os.path.join(layout.flood(model_id), "velocity_PF_1.tif"),
                                      depth)
            band = velocity.GetRasterBand(1)
            values = band.ReadAsArray()
            band.WriteArray(numpy.where(values == NODATA, NODATA, values * factor))
            band.SetUnitType("m/s")
            velocity = None
            # A class grid as inundation writes one: bytes, 0 no class, a colour
            # table and class names; m1's cells class 1, m2's class 2.
            hazard = gdal.GetDriverByName("GTiff").Create(
                os.path.join(layout.flood(model_id), "hazard_PF_1.tif"), values.shape[1],
                values.shape[0], 1, gdal.GDT_Byte)
            source = gdal.Open(depth)
            hazard.SetGeoTransform(source.GetGeoTransform())
            hazard.SetProjection(source.GetProjection())
            source = None
            band = hazard.GetRasterBand(1)
            band.SetNoDataValue(0)
            band.WriteArray(numpy.where(values == NODATA, 0, factor // 10).astype(numpy.uint8))
            table = gdal.ColorTable()
            table.SetColorEntry(1, (0, 128, 0, 255))
            table.SetColorEntry(2, (255, 0, 0, 255))
            band.SetColorTable(table)
            band.SetMetadataItem("CLASS_1", "H1: generally safe")
            hazard = None
        result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "scripts",
                                                                  "merge.py"),
                                 os.path.join(work, "manifest.csv"), layout.output],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        _, depth = read(os.path.join(region, "depth_PF_1.tif"))
        mosaic, velocity = read(os.path.join(region, "velocity_PF_1.tif"))
        _, through_vrt = read(os.path.join(region, "velocity_PF_1.vrt"))
        numpy.testing.assert_array_equal(velocity, through_vrt)
        self.assertEqual(mosaic.GetRasterBand(1).GetUnitType(), "m/s")
        _, m1 = read(os.path.join(layout.flood("m1"), "depth_PF_1.tif"))
        _, m2 = read(os.path.join(layout.flood("m2"), "depth_PF_1.tif"))
        wet = depth != NODATA
        self.assertTrue(((velocity != NODATA) == wet).all())
        # All grids share the first tile's corner; m1's grid is the narrower.
        width = m1.shape[1]
        only_m1 = (m1 != NODATA) & (m2[:, :width] == NODATA)
        both = (m1 != NODATA) & (m2[:, :width] != NODATA)
        self.assertTrue(only_m1.any() and both.any())
        numpy.testing.assert_allclose(velocity[:, :width][only_m1], 10 * m1[only_m1], rtol=1e-6)
        numpy.testing.assert_allclose(velocity[:, :width][both],
                                      20 * m2[:, :width][both], rtol=1e-6)
        # The hazard mosaic keeps the classes' bytes, colour table and names, and
        # a model's cells without a class never cover another's class.
        mosaic, hazard = read(os.path.join(region, "hazard_PF_1.tif"))
        band = mosaic.GetRasterBand(1)
        self.assertEqual((band.DataType, band.GetNoDataValue()), (gdal.GDT_Byte, 0))
        self.assertEqual(band.GetMetadataItem("CLASS_1"), "H1: generally safe")
        self.assertEqual(band.GetColorTable().GetColorEntry(2), (255, 0, 0, 255))
        numpy.testing.assert_array_equal(hazard == 0, ~wet)
        self.assertTrue((hazard[:, :width][only_m1] == 1).all())
        self.assertTrue((hazard[:, :width][both] == 2).all())

    @unittest.skipUnless("compare" in COMMANDS, "the vadrel-map under test has no compare "
                         "command (its --help lists none)")
    def test_comparison_against_a_reference(self):
        # m1 against its own first map: a perfect score, in a run of its own.
        os.mkdir(os.path.join(self.work, "compare"))
        shutil.copy(os.path.join(self.layout.flood("m1"), "depth_PF_1.tif"),
                    os.path.join(self.work, "compare", "reference.tif"))
        work, _ = self.sub_run("compare", [
            "model_id,export,terrain,reference,reference_profile",
            "m1,../m1.xml,../tiles,reference.tif,PF 1"])
        with open(os.path.join(work, "out", "region", "comparison.csv"), encoding="utf-8",
                  newline="") as stream:
            text = stream.read()
        self.assertTrue(text.startswith(
            "model_id,profile_id,hits,misses,false_alarms,csi,pod,far,hits_area,misses_area,"
            "false_alarms_area,area_unit,mean_depth_difference,rms_depth_difference\n"), text)
        rows = list(csv.DictReader(text.splitlines()))
        self.assertEqual(len(rows), 1)
        self.assertEqual((rows[0]["model_id"], rows[0]["profile_id"]), ("m1", "P001"))
        self.assertEqual((int(rows[0]["misses"]), int(rows[0]["false_alarms"])), (0, 0))
        self.assertEqual(float(rows[0]["csi"]), 1.0)

    def test_z_changing_one_export_redoes_that_model_and_the_merge(self):
        # Its water 10 cm higher. (Snakemake 7.21 keeps the checksums of inputs under
        # 100 kB: a touch alone does not redo a model whose export is that small.)
        start, end, height = make_region.MODELS["m3"]
        before = {m: os.stat(os.path.join(self.layout.flood(m), "summary.csv")).st_mtime_ns
                  for m in ("m1", "m2", "m3")}
        make_region.write_model(self.work, "m3", (start, end, height + 0.1))
        planned = planned_jobs(snakemake(self.work, "-n"))
        self.assertEqual(planned, REDO)
        result = snakemake(self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        after = {m: os.stat(os.path.join(self.layout.flood(m), "summary.csv")).st_mtime_ns
                 for m in ("m1", "m2", "m3")}
        self.assertEqual((after["m1"], after["m2"]), (before["m1"], before["m2"]))
        self.assertGreater(after["m3"], before["m3"])


class ManifestTest(unittest.TestCase):
    """Manifests the workflow refuses before any job, naming the file and line."""

    CASES = [
        # (lines after the header, the message after 'manifest.csv:')
        (["a b,m.xml,t.tif"], "2: the model id 'a b' is not a safe name"),
        (["-x,m.xml,t.tif"], "2: the model id '-x' is not a safe name"),
        (["../up,m.xml,t.tif"], "2: the model id '../up' is not a safe name"),
        (["m1;rm -rf x,m.xml,t.tif"], "2: the model id 'm1;rm -rf x' is not a safe name"),
        (["m1,m.xml,t.tif", "M1,m.xml,t.tif"], "3: the model id 'M1' is listed twice"),
        (["m1,gone.xml,t.tif"], "2: the export 'gone.xml' does not exist"),
        (["m1,m.xml,t.tif,PF 1=2"], "2: the chance '2' is not an annual chance in (0, 1]"),
        (["m1,m.xml,t.tif,PF 1"], "2: 'PF 1' in chances is not PROFILE=CHANCE"),
        (["m1,m.xml,t.tif,,extra"], "2: more fields than the header names"),
    ]

    def test_bad_manifests(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ("m.xml", "t.tif"):
                open(os.path.join(work, name), "w", encoding="utf-8").close()
            path = os.path.join(work, "manifest.csv")
            for lines, message in self.CASES:
                with open(path, "w", encoding="utf-8") as out:
                    out.write("\n".join(["model_id,export,terrain,chances"] + lines) + "\n")
                with self.assertRaises(floodmaps.ManifestError, msg=lines) as caught:
                    floodmaps.read_manifest(path)
                self.assertTrue(str(caught.exception).startswith(f"{path}:{message}"),
                                f"{lines}: {caught.exception}")

    def test_an_unknown_column(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "manifest.csv")
            with open(path, "w", encoding="utf-8") as out:
                out.write("model_id,export,terrain,crs,zfactor\n")
            with self.assertRaises(floodmaps.ManifestError) as caught:
                floodmaps.read_manifest(path)
            self.assertTrue(str(caught.exception).startswith(
                f"{path}:1: unknown column 'zfactor'"), caught.exception)


if __name__ == "__main__":
    if SNAKEMAKE is None:
        result = unittest.main(argv=sys.argv[:1], defaultTest="ManifestTest", exit=False)
        print("skipped the workflow's runs: snakemake is not installed (scripts/test.sh "
              "installs it: apt-get install snakemake)")
        sys.exit(77 if result.result.wasSuccessful() else 1)
    unittest.main(argv=sys.argv[:1])
