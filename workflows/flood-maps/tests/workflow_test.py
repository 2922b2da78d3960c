#!/usr/bin/python3
"""The flood-maps workflow run by snakemake on a small region it makes.

    workflow_test.py VADREL_MAP

Four models along one valley (make_region.py): m1 and m2 overlap, m2 and m3
overlap, a gap, then m4; terrain as four tiles; every model gives its profiles
annual chances, so the mosaics are named 1pct and 0.2pct, and is mapped with
velocities, hazard classes and water surfaces. A fifth model m5 starts with a
broken export. The test runs `snakemake --cores 2 --keep-going` and checks: m5
fails alone and the rest is merged (report, models layer); each mosaic's VRT and
cloud-optimised GeoTIFF hold the same values, each model's own where it is alone,
the deeper model's where models overlap (the higher chance for pac and pct30), no
data in the gap; the same where one model must be warped onto the other's grid;
a broken grid fails its own mosaic alone; the manifest's chances reach the models;
the logs hold the command lines; each model reads only the tiles it touches; a
rerun redoes only m5 and the merge; a run after that does nothing; changing one
export redoes that model and the merge only; configs and manifests that cannot be
used are refused before any job.
The comparison against a reference runs only when vadrel-map has compare.
Skips (exit status 77 for CTest) when snakemake is not installed. Run it with
/usr/bin/python3 (python3-gdal, numpy).
"""

import csv
import os
import re
import shlex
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
import mosaic  # noqa: E402
import settings  # noqa: E402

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
FLAGS = ["--no-preview", "--hazard", "--wse"]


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


def place(mosaic_dataset, dataset, values):
    """A grid's values on the cells of a mosaic on the same lattice, as float64
    with NaN where the grid holds none (no data, or beyond it)."""
    x0, dx, _, y0, _, dy = mosaic_dataset.GetGeoTransform()
    gx, _, _, gy, _, _ = dataset.GetGeoTransform()
    col, row = round((gx - x0) / dx), round((gy - y0) / dy)
    nodata = dataset.GetRasterBand(1).GetNoDataValue()
    full = numpy.full((mosaic_dataset.RasterYSize, mosaic_dataset.RasterXSize), numpy.nan)
    window = full[row:row + values.shape[0], col:col + values.shape[1]]
    window[...] = numpy.where(values == nodata, numpy.nan,
                              values)[:window.shape[0], :window.shape[1]]
    return full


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
                      f"inundation_flags: {FLAGS}\n")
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

    def test_every_mosaic_takes_the_deeper_models_value(self):
        checked = self.check_mosaics(self.layout)
        self.assertEqual(sorted(checked), sorted(
            [f"{kind.name}_{key}" for kind in mosaic.KINDS if kind.per_profile for key in KEYS]
            + ["pac", "pct30"]))
        # Where m3 (shallower, listed after m2) meets m2, a VRT's own rule (the
        # last source wins) would show m3's values: the rule above must matter.
        for name, (values, own) in checked.items():
            with self.subTest(name):
                both = ~numpy.isnan(own["m2"]) & ~numpy.isnan(own["m3"])
                self.assertTrue(both.any())
                self.assertTrue((values[both] != own["m3"][both]).any())
                self.assertTrue((values[both] == own["m2"][both].astype(values.dtype)).all())

    def test_the_manifests_chances_reach_the_models(self):
        for model_id in ("m1", "m2", "m3", "m4", "m5"):
            for name in ("pac.tif", "pct30.tif"):
                self.assertTrue(os.path.exists(os.path.join(self.layout.flood(model_id), name)),
                                f"{model_id}: {name}")
        mosaic_dataset, pac = read(self.region("pac.tif"))
        self.assertEqual(mosaic_dataset.GetRasterBand(1).GetUnitType(), "%")
        # A cell on the axis of m1 floods in the 1 % flood: 1 % annual chance.
        x0, dx, _, y0, _, dy = mosaic_dataset.GetGeoTransform()
        row = int((make_region.AXIS - y0) / dy)
        column = int((make_region.X0 + 300 - x0) / dx)
        self.assertAlmostEqual(float(pac[row, column]), 1.0, places=5)
        # m5 names its profiles by alias and description, as fractions.
        with open(self.layout.log("m5", "inundation"), encoding="utf-8") as stream:
            command = shlex.split(stream.readline()[len(floodmaps.COMMAND_PREFIX):])
        self.assertEqual(command[command.index("--chance"):command.index("--chance") + 4],
                         ["--chance", "PF 1=1", "--chance", "PF_2=0.2"])

    def test_logs_hold_the_command_line_and_the_output(self):
        flood = self.layout.flood("m1")
        with open(self.layout.log("m1", "inundation"), encoding="utf-8") as stream:
            lines = stream.read().splitlines()
        self.assertEqual(lines[0], floodmaps.COMMAND_PREFIX + shlex.join(
            [VADREL_MAP, "inundation", os.path.join(self.work, "m1.xml"),
             self.layout.model("m1", "terrain.vrt"), flood, "--overwrite", "--threads", "2",
             "--chance", "PF 1=1", "--chance", "PF 2=0.2", *FLAGS]))
        # What vadrel-map printed: its summary, and what it said on stderr.
        self.assertIn("vadrel-map: annual chance of PF 1 (P001): 1 %, --chance PF 1=1", lines)
        with open(os.path.join(flood, "summary.csv"), encoding="utf-8") as stream:
            self.assertIn(stream.readline().strip(), lines)
        for log in (self.layout.log("m1", "layers"), self.layout.log("m1", "terrain"),
                    self.layout.merge_log) + ((self.layout.project_log,)
                                              if "project" in COMMANDS else ()):
            with open(log, encoding="utf-8") as stream:
                text = stream.read()
            self.assertTrue(text.startswith(floodmaps.COMMAND_PREFIX), log)
        # The merge is told the threads its rule declares (Snakemake gives it
        # both of the run's cores).
        with open(self.layout.merge_log, encoding="utf-8") as stream:
            self.assertIn(" --threads 2", stream.readline())
        # The failed first run kept m5's error after its command line.
        self.assertRegex(self.first_models["m5"][2], r"m5\.xml")

    def test_a_model_warped_onto_the_grid_gives_way_to_the_deeper_water(self):
        # m2 (deeper and slower) on the tiles, then m1 (shallower and faster) on
        # a terrain of its own half a cell off the tiles' cells: the merge warps
        # every grid of m1. m1 gives its first profile the higher chance.
        work = os.path.join(self.work, "shifted")
        os.mkdir(work)
        x0, y0 = make_region.X0, make_region.Y0
        gdal.Warp(os.path.join(work, "shifted.tif"), os.path.join(self.work, "tiles", "tile_0.tif"),
                  xRes=5, yRes=5, outputBounds=(x0 + 2.5, y0 - 397.5, x0 + 747.5, y0 - 2.5),
                  resampleAlg="bilinear")
        _, region = self.sub_run(os.path.join("shifted", "run"), [
            "model_id,export,terrain,chances",
            f"m2,{self.work}/m2.xml,{self.work}/tiles,PF 1=1%;PF 2=0.2%",
            f"m1,{self.work}/m1.xml,{work}/shifted.tif,PF 1=2%;PF 2=0.2%"], flags=FLAGS)
        layout = floodmaps.Layout(os.path.join(work, "run", "out"))
        with open(os.path.join(region, "report.txt"), encoding="utf-8") as stream:
            report = stream.read()
        self.assertNotIn("error:", report)
        self.assertTrue(os.path.exists(os.path.join(region, ".complete")))
        self.assertEqual(sorted(os.listdir(os.path.join(region, "warped", "m1"))), sorted(
            [f"{kind}_PF_{n}.tif" for kind in ("depth", "wse", "velocity", "hazard")
             for n in (1, 2)] + ["pac.tif", "pct30.tif"]))
        checked = self.check_mosaics(layout)
        self.assertEqual(sorted(checked), sorted(
            [f"{kind}_{key}" for kind in ("depth", "wse", "velocity", "hazard")
             for key in ("1pct", "2pct", "0.2pct")] + ["pac", "pct30"]))
        # Where both are wet in the 0.2 % flood, m2's own values, not m1's: its
        # velocity (0.5 m/s, against m1's 3 m/s) and its lower hazard class.
        velocity, own = checked["velocity_0.2pct"]
        both = ~numpy.isnan(own["m1"]) & ~numpy.isnan(own["m2"])
        self.assertTrue(both.sum() > 100)
        numpy.testing.assert_array_equal(velocity[both], numpy.float32(make_region.VELOCITY["m2"]))
        for name in ("depth_0.2pct", "wse_0.2pct", "hazard_0.2pct"):
            values, own = checked[name]
            numpy.testing.assert_array_equal(values[both], own["m2"][both].astype(values.dtype))
        _, own = checked["hazard_0.2pct"]
        self.assertTrue((own["m1"][both] > own["m2"][both]).any())
        # The chances: m1's 2 % flood is the more frequent where it reaches.
        values, own = checked["pac"]
        higher = both & (own["m1"] > own["m2"])
        self.assertTrue(higher.any())
        numpy.testing.assert_array_equal(values[higher], own["m1"][higher].astype(numpy.float32))
        if "project" in COMMANDS:
            self.assertTrue(os.path.exists(os.path.join(region, "region.qgz")))

    def test_a_broken_grid_fails_its_own_mosaic_alone(self):
        work, region = self.sub_run("broken", [
            "model_id,export,terrain", f"m1,{self.work}/m1.xml,{self.work}/tiles",
            f"m2,{self.work}/m2.xml,{self.work}/tiles"], flags=FLAGS)
        layout = floodmaps.Layout(os.path.join(work, "out"))
        # m2's hazard grid of PF_1 is no grid; its velocity of PF_2 in feet.
        with open(os.path.join(layout.flood("m2"), "hazard_PF_1.tif"), "w") as out:
            out.write("not a grid\n")
        gdal.PushErrorHandler("CPLQuietErrorHandler")  # "breaks COG layout": it may
        velocity = gdal.Open(os.path.join(layout.flood("m2"), "velocity_PF_2.tif"), gdal.GA_Update)
        velocity.GetRasterBand(1).SetUnitType("ft/s")
        velocity = None
        gdal.PopErrorHandler()
        result = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "scripts",
                                                                  "merge.py"),
                                 os.path.join(work, "manifest.csv"), layout.output],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 1, result.stderr)
        with open(os.path.join(region, "report.txt"), encoding="utf-8") as stream:
            report = stream.read().splitlines()
        errors = [line for line in report if line.startswith("error: ")]
        self.assertEqual(len(errors), 2, report)
        self.assertTrue(errors[0].startswith(
            "error: hazard_PF_1: model m2 left out: hazard_PF_1.tif: "), errors[0])
        self.assertEqual(errors[1], "error: velocity_PF_2: not made: its models' grids are in "
                         "different units (ft/s, m/s)")
        self.assertIn("  hazard_PF_1.tif, hazard_PF_1.vrt: 1 model (m1), 0 cells where models "
                      "overlap", report)
        made = sorted(f for f in os.listdir(region) if f.endswith(".tif"))
        self.assertEqual(made, sorted(
            [f"{kind}_PF_{n}.tif" for kind in ("depth", "wse", "velocity", "hazard")
             for n in (1, 2) if (kind, n) != ("velocity", 2)]))
        for name in ("floodplains.gpkg", "summary.csv"):
            self.assertTrue(os.path.exists(os.path.join(region, name)), name)
        self.assertFalse(os.path.exists(os.path.join(region, ".complete")))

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

    def sub_run(self, name, rows, extra="", flags=("--no-preview",)):
        """A run of its own in WORK/NAME over the region's exports and tiles."""
        work = os.path.join(self.work, name)
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "manifest.csv"), "w", encoding="utf-8") as out:
            out.write("\n".join(rows) + "\n")
        with open(os.path.join(work, "config.yaml"), "w", encoding="utf-8") as out:
            out.write(f"manifest: manifest.csv\noutput: out\nvadrel_map: {VADREL_MAP}\n"
                      f"inundation_flags: {list(flags)}\n{extra}")
        result = snakemake(work)
        self.assertEqual(result.returncode, 0, result.stderr)
        return work, os.path.join(work, "out", "region")

    def check_mosaics(self, layout):
        """Every mosaic of the region against the rule, cell by cell: where one
        model holds a value, its value; where several do, the value of the one
        whose depth grid of that profile is the deepest there (a value without a
        depth as the shallowest, the first listed on a tie), the highest for the
        chances. The models' grids as the merge put them on the common grid (in
        warped/ where it warped them). Returns {mosaic: (its values, {model: its
        values on the mosaic's cells, NaN where it holds none})}."""
        region = layout.region
        with open(os.path.join(region, "summary.csv"), encoding="utf-8", newline="") as stream:
            rows = list(csv.DictReader(stream))
        ok = list(dict.fromkeys(r["model_id"] for r in rows))
        members = {}  # mosaic -> (kind, [(model, file, depth file)])
        for kind in mosaic.KINDS:
            for row in rows if kind.per_profile else [{"model_id": m} for m in ok]:
                name = row["depth_file"][len("depth_"):-len(".tif")] if kind.per_profile else ""
                file = kind.file(name)
                if os.path.exists(os.path.join(layout.flood(row["model_id"]), file)):
                    entry = members.setdefault(kind.mosaic(row.get("mosaic", "")), (kind, []))
                    entry[1].append((row["model_id"], file, mosaic.DEPTH.file(name)))
        found = sorted(f[:-4] for f in os.listdir(region)
                       if f.endswith(".tif") and f != "region.tif")
        self.assertEqual(found, sorted(members))
        checked = {}
        for name, (kind, sources) in members.items():
            with self.subTest(name):
                cog, values = read(os.path.join(region, f"{name}.tif"))
                _, through_vrt = read(os.path.join(region, f"{name}.vrt"))
                numpy.testing.assert_array_equal(values, through_vrt)
                warnings, errors, _ = validate_cloud_optimized_geotiff.validate(
                    os.path.join(region, f"{name}.tif"), full_check=True)
                self.assertEqual((warnings, errors), ([], []))
                band = cog.GetRasterBand(1)
                self.assertEqual(band.GetNoDataValue(), kind.nodata)
                self.assertEqual(band.DataType, gdal.GDT_Byte if kind.classes else
                                 gdal.GDT_Float32)

                def on_grid(model_id, file, is_value=True):
                    warped = os.path.join(region, "warped", model_id, file)
                    path = warped if os.path.exists(warped) else \
                        os.path.join(layout.flood(model_id), file)
                    dataset, grid = read(path)
                    if not is_value:
                        return place(cog, dataset, grid)
                    self.assertEqual(dataset.GetRasterBand(1).GetUnitType(), band.GetUnitType())
                    if kind.classes:
                        self.assertEqual(mosaic.class_metadata(dataset.GetRasterBand(1)),
                                         mosaic.class_metadata(band))
                    return place(cog, dataset, grid)

                own = {m: on_grid(m, file) for m, file, _ in sources}
                stack = numpy.stack(list(own.values()))
                held = ~numpy.isnan(stack)
                if kind.higher:
                    chosen = numpy.nanmax(numpy.where(held, stack, -numpy.inf), axis=0)
                else:
                    depth = numpy.stack([on_grid(m, d, False) for m, _, d in sources])
                    score = numpy.where(held, numpy.nan_to_num(depth, nan=-numpy.inf), numpy.nan)
                    deepest = numpy.nanmax(numpy.where(held, score, -numpy.inf), axis=0)
                    first = numpy.argmax(held & (score == deepest), axis=0)
                    chosen = numpy.take_along_axis(stack, first[None], axis=0)[0]
                expected = numpy.where(held.any(axis=0), chosen, kind.nodata)
                numpy.testing.assert_array_equal(values, expected.astype(values.dtype))
                checked[name] = (values, own)
        return checked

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
        for name, extra, srs, cell, origin in (
                ("first", "", "26915", 5.0, (make_region.X0, make_region.Y0)),
                ("target", "target_crs: EPSG:32615\ntarget_resolution: 20\n", "32615", 20.0,
                 None)):
            with self.subTest(name):
                work, region = self.sub_run(os.path.join("coarse", name), rows, extra)
                mosaic_dataset, values = read(os.path.join(region, "depth_PF_1.tif"))
                x0, dx, _, y0, _, dy = mosaic_dataset.GetGeoTransform()
                self.assertEqual(mosaic_dataset.GetSpatialRef().GetAuthorityCode(None), srs)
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
        # m1 against its own first map, as a depth grid and as its floodplain
        # layer of every profile (the profile's polygons are picked): a perfect
        # score, in runs of their own.
        os.mkdir(os.path.join(self.work, "compare"))
        shutil.copy(os.path.join(self.layout.flood("m1"), "depth_PF_1.tif"),
                    os.path.join(self.work, "compare", "reference.tif"))
        shutil.copy(os.path.join(self.layout.flood("m1"), "floodplain.gpkg"),
                    os.path.join(self.work, "compare", "reference.gpkg"))
        for name, reference in (("compare", "reference.tif"), ("compare-gpkg", "reference.gpkg")):
            work, _ = self.sub_run(name, [
                "model_id,export,terrain,reference,reference_profile",
                f"m1,../m1.xml,../tiles,{'../compare/' * (name != 'compare')}{reference},PF 1"])
            with open(os.path.join(work, "out", "region", "comparison.csv"), encoding="utf-8",
                      newline="") as stream:
                text = stream.read()
            self.assertTrue(text.startswith(
                "model_id,profile_id,hits,misses,false_alarms,csi,pod,far,hits_area,misses_area,"
                "false_alarms_area,area_unit,mean_depth_difference,rms_depth_difference\n"), text)
            rows = list(csv.DictReader(text.splitlines()))
            self.assertEqual(len(rows), 1)
            self.assertEqual((rows[0]["model_id"], rows[0]["profile_id"]), ("m1", "P001"))
            self.assertEqual((int(rows[0]["misses"]), int(rows[0]["false_alarms"])), (0, 0),
                             reference)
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

    HEADER = "model_id,export,terrain,chances,z_factor,profiles"
    CASES = [
        # (lines after the header, the message after 'manifest.csv:')
        (["a b,m.xml,t.tif"], "2: the model id 'a b' is not a safe name"),
        (["-x,m.xml,t.tif"], "2: the model id '-x' is not a safe name"),
        (["../up,m.xml,t.tif"], "2: the model id '../up' is not a safe name"),
        (["m1;rm -rf x,m.xml,t.tif"], "2: the model id 'm1;rm -rf x' is not a safe name"),
        (["m1,m.xml,t.tif", "M1,m.xml,t.tif"], "3: the model id 'M1' is listed twice"),
        (["merge.log,m.xml,t.tif"], "2: the model id 'merge.log' is a name the workflow uses "
         "for its own files (logs, merge.log, models, overlaps, project.log, region, warped)"),
        (["Project.log,m.xml,t.tif"], "2: the model id 'Project.log' is a name the workflow"),
        (["region,m.xml,t.tif"], "2: the model id 'region' is a name the workflow"),
        (["m1,gone.xml,t.tif"], "2: the export 'gone.xml' does not exist"),
        (["m1,m.xml,t.tif,PF 1=2"], "2: the chance '2' is not an annual chance in (0, 1]"),
        (["m1,m.xml,t.tif,PF 1"], "2: 'PF 1' in chances is not PROFILE=CHANCE"),
        (["m1,m.xml,t.tif,PF 1=1_0%"], "2: the chance '1_0%' is not a number (write a "
         "fraction, 0.01, or a percentage, 1%)"),
        (["m1,m.xml,t.tif,PF 1=nan"], "2: the chance 'nan' is not a number"),
        (["m1,m.xml,t.tif,PF 1=1e-999999%;PF 2=1%"], "2: the chance '1e-999999%' is not an "
         "annual chance in (0, 1]"),
        (["m1,m.xml,t.tif,PF 1=1%;PF 1=0.2%"], "2: the profile 'PF 1' has two chances"),
        (["m1,m.xml,t.tif,PF 1=1%;PF 2=0.01"], "2: the profiles 'PF 1' and 'PF 2' have the "
         "same chance (1pct)"),
        (["m1,m.xml,t.tif,,1e999"], "2: the z_factor '1e999' is not a number greater than 0 "
         "(a decimal number: 3.28084, 0.3048, 1e-3)"),
        (["m1,m.xml,t.tif,,1_0"], "2: the z_factor '1_0' is not a number greater than 0"),
        (["m1,m.xml,t.tif,,inf"], "2: the z_factor 'inf' is not a number greater than 0"),
        (["m1,m.xml,t.tif,,0x10"], "2: the z_factor '0x10' is not a number greater than 0"),
        (["m1,m.xml,t.tif,,\uff11"], "2: the z_factor '\uff11' is not a number greater than 0"),
        (["m1,m.xml,t.tif,,-1"], "2: the z_factor '-1' is not a number greater than 0"),
        (["m1,m.xml,t.tif,,,PF 1;PF 2;PF 1"], "2: the profile 'PF 1' is listed twice"),
        (["m1,m.xml,t.tif,,,,extra"], "2: more fields than the header names"),
    ]

    def test_bad_manifests(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ("m.xml", "t.tif"):
                open(os.path.join(work, name), "w", encoding="utf-8").close()
            path = os.path.join(work, "manifest.csv")
            for lines, message in self.CASES:
                with open(path, "w", encoding="utf-8") as out:
                    out.write("\n".join([self.HEADER] + lines) + "\n")
                with self.assertRaises(floodmaps.ManifestError, msg=lines) as caught:
                    floodmaps.read_manifest(path)
                self.assertTrue(str(caught.exception).startswith(f"{path}:{message}"),
                                f"{lines}: {caught.exception}")

    def test_chances_become_arguments_of_the_model(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ("m.xml", "t.tif"):
                open(os.path.join(work, name), "w", encoding="utf-8").close()
            path = os.path.join(work, "manifest.csv")
            with open(path, "w", encoding="utf-8") as out:
                out.write("\n".join([self.HEADER, "a,m.xml,t.tif,PF 1=1%;Q500=0.002,+2.5e0,",
                                      "b,m.xml,t.tif,Max WS=1 %,,Max WS",
                                      "c,m.xml,t.tif,,,"]) + "\n")
            models = floodmaps.read_manifest(path)
        self.assertEqual({m: floodmaps.chance_arguments(model) for m, model in models.items()},
                         {"a": ["--chance", "PF 1=1", "--chance", "Q500=0.2"],
                          # vadrel-map takes two or more; one names its mosaic only.
                          "b": [], "c": []})
        self.assertEqual(models["a"].z_factor, "+2.5e0")

    def test_an_unknown_column(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "manifest.csv")
            with open(path, "w", encoding="utf-8") as out:
                out.write("model_id,export,terrain,crs,zfactor\n")
            with self.assertRaises(floodmaps.ManifestError) as caught:
                floodmaps.read_manifest(path)
            self.assertTrue(str(caught.exception).startswith(
                f"{path}:1: unknown column 'zfactor'"), caught.exception)


class ConfigTest(unittest.TestCase):
    """Configs the workflow refuses before any job, naming the key's file and line."""

    CASES = [
        # (the config file after its manifest line, the message after 'config.yaml:')
        ("inundation_flag: [--wse]\n", "2: unknown key 'inundation_flag' (did you mean "
         "'inundation_flags'?); the keys are manifest, output, vadrel_map, target_crs, "
         "target_resolution, resampling, layers_flags, inundation_flags, project, "
         "inundation_threads, merge_threads"),
        ("output: out\ntarget_res: 2\n", "3: unknown key 'target_res' (did you mean "
         "'target_resolution'?)"),
        ("inundation_flags: --wse\n", "2: inundation_flags must be a list of arguments of "
         "vadrel-map inundation"),
        ("inundation_flags: [[--wse]]\n", "2: inundation_flags: each item is one argument "
         "(a string), not ['--wse']"),
        ("inundation_flags: [--chance, Q100=1]\n", "2: inundation_flags: --chance is given "
         "per model by the manifest's column chances"),
        ("layers_flags: [--crs=EPSG:2272]\n", "2: layers_flags: --crs is given per model by "
         "the manifest's column crs"),
        ("target_resolution: 1e999\n", "2: target_resolution must be a cell size greater "
         "than 0 (a decimal number: 2, 0.5, 1e1), not '1e999'"),
        ("target_resolution: 1_0\n", "2: target_resolution must be a cell size greater than "
         "0 (a decimal number: 2, 0.5, 1e1), not 10"),
        ("target_resolution: .inf\n", "2: target_resolution must be a cell size"),
        ("target_resolution: -2\n", "2: target_resolution must be a cell size"),
        ("target_resolution: true\n", "2: target_resolution must be a cell size"),
        ("resampling: bicubic\n", "2: resampling must be one of gdalwarp's methods (near, "
         "bilinear, cubic,"),
        ("project: maybe\n", "2: project must be true or false, not 'maybe'"),
        ("inundation_threads: 0\n", "2: inundation_threads must be the threads of each "
         "vadrel-map inundation, a whole number from 1 to 1024, not 0"),
        ("inundation_threads: 2.5\n", "2: inundation_threads must be"),
        ("inundation_threads: '4'\n", "2: inundation_threads must be"),
        ("inundation_threads: true\n", "2: inundation_threads must be"),
        ("merge_threads: 5000\n", "2: merge_threads must be the threads of the merge's warps "
         "and mosaics, a whole number from 1 to 1024, not 5000"),
        ("inundation_flags: [--threads, '8']\n", "2: inundation_flags: --threads is given by "
         "the key inundation_threads"),
        ("output: [a, b]\n", "2: output must be the folder everything is written under"),
        ("target_crs: EPSG:0\n", "2: target_crs 'EPSG:0' is not a coordinate system GDAL "
         "knows"),
    ]

    def test_bad_configs(self):
        import yaml
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "config.yaml")
            for text, message in self.CASES:
                with open(path, "w", encoding="utf-8") as out:
                    out.write("manifest: manifest.csv\n" + text)
                with open(path, encoding="utf-8") as stream:
                    config = yaml.safe_load(stream)
                with self.assertRaises(settings.ConfigError, msg=text) as caught:
                    settings.read_settings(config, [path])
                self.assertTrue(str(caught.exception).startswith(f"{path}:{message}"),
                                f"{text}: {caught.exception}")
        # A key given with --config is named so.
        with self.assertRaises(settings.ConfigError) as caught:
            settings.read_settings({"manifest": "m.csv", "projekt": False}, [path])
        self.assertTrue(str(caught.exception).startswith(
            "--config projekt: unknown key 'projekt' (did you mean 'project'?)"))

    def test_good_settings(self):
        self.assertEqual(settings.read_settings({
            "manifest": "m.csv", "target_resolution": "2.5", "resampling": "cubic",
            "inundation_flags": ["--max-cells", 1000000, "--hazard=uk"], "project": False,
            "target_crs": "EPSG:26915", "output": None, "inundation_threads": 6}).__dict__, {
            "manifest": "m.csv", "output": "flood-maps", "vadrel_map": "vadrel-map",
            "target_crs": "EPSG:26915", "target_resolution": 2.5, "resampling": "cubic",
            "layers_flags": [], "inundation_flags": ["--max-cells", "1000000", "--hazard=uk"],
            "project": False, "inundation_threads": 6, "merge_threads": 2})

    @unittest.skipIf(SNAKEMAKE is None, "snakemake is not installed")
    def test_a_misspelled_key_stops_the_run_before_any_job(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ("m.xml", "t.tif"):
                open(os.path.join(work, name), "w", encoding="utf-8").close()
            with open(os.path.join(work, "manifest.csv"), "w", encoding="utf-8") as out:
                out.write("model_id,export,terrain\nm1,m.xml,t.tif\n")
            with open(os.path.join(work, "config.yaml"), "w", encoding="utf-8") as out:
                out.write(f"manifest: manifest.csv\noutput: out\nvadrel_map: {VADREL_MAP}\n"
                          "inundation_flag: [--wse]\n")
            result = snakemake(work)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("config.yaml:4: unknown key 'inundation_flag' (did you mean "
                          "'inundation_flags'?)", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "out")))


if __name__ == "__main__":
    if SNAKEMAKE is None:
        result = unittest.main(argv=sys.argv[:1], defaultTest=["ManifestTest", "ConfigTest"], exit=False)
        print("skipped the workflow's runs: snakemake is not installed (scripts/test.sh "
              "installs it: apt-get install snakemake)")
        sys.exit(77 if result.result.wasSuccessful() else 1)
    unittest.main(argv=sys.argv[:1])
