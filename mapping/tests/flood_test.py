#!/usr/bin/python3
"""The flood maps of the bundled sample, checked with GDAL's own tools.

    flood_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

Writes the sample's layers, its DEM (scripts/make_sample_dem.py) and its flood maps
with --wse, then: every grid passes GDAL's cloud-optimised GeoTIFF validator
(osgeo_utils.samples.validate_cloud_optimized_geotiff, full check) and the
GeoPackage GDAL's GeoPackage validator; the grids are on the DEM's grid, with water
surface minus depth equal to the ground; the floodplain polygons, summary.csv and
stdout agree; the previews are RGB pictures; and at every section the flood reaches
the water surface extents the export gives, and no farther. A run with --hazard
adds velocity and hazard grids (valid, with their units, colour table and class
names; hazard classes as the published limits give them for the grids' depths and
velocities) and leaves every output of the run without them byte for byte. The DEM
shifted by half a foot or more stops the run, naming the offset; with noise around the
ground it maps. The coverages of the DEM's two halves add up to 100 %. The files are
the same on one thread, three and as many as there are CPUs. On the sample
without velocities, --hazard leaves the velocity and hazard cells empty (NULL in the
floodplain layer), with one warning. Needs Debian's
python3-gdal and python3-numpy (run it with /usr/bin/python3); installs nothing.
"""

import csv
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy
from osgeo import gdal, ogr
from osgeo_utils.samples import validate_cloud_optimized_geotiff, validate_gpkg

gdal.UseExceptions()
ogr.UseExceptions()

VADREL_MAP, SAMPLE, MAKE_DEM = sys.argv[1], sys.argv[2], sys.argv[3]
ALIASES = ["PF_1", "Max_WS___1", "Flood___50"]
# The files are named after the profiles' descriptions.
STEMS = ["PF_1", "Max_WS_-_100yr", "Flood_-_500_yr"]


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    assert result.returncode == 0, f"{command}: {result.stderr}"
    return result


class SampleFloodTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        work = cls.folder.name
        cls.layers = os.path.join(work, "river.gpkg")
        cls.dem = os.path.join(work, "dem.tif")
        cls.out = os.path.join(work, "flood")
        run(VADREL_MAP, "layers", SAMPLE, cls.layers)
        run("/usr/bin/python3", MAKE_DEM, cls.layers, cls.dem)
        result = run(VADREL_MAP, "inundation", SAMPLE, cls.dem, cls.out, "--wse")
        cls.stdout, cls.stderr = result.stdout, result.stderr

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def path(self, name):
        return os.path.join(self.out, name)

    def grid(self, name):
        dataset = gdal.Open(self.path(name))
        band = dataset.GetRasterBand(1)
        return dataset, band.ReadAsArray(), band.GetNoDataValue()

    def test_outputs_and_no_warnings(self):
        expected = ["flood.qgz", "floodplain.gpkg", "hillshade.tif", "plots.pdf",
                    "summary.csv",
                    "vadrel-map-manifest.txt"]
        for stem in STEMS:
            expected += [f"depth_{stem}.tif", f"preview_{stem}.png", f"wse_{stem}.tif"]
        self.assertEqual(sorted(os.listdir(self.out)), sorted(expected))
        self.assertEqual(self.stderr, "")

    def test_grids_are_valid_cloud_optimised_geotiffs(self):
        for stem in STEMS:
            for kind in ("depth", "wse"):
                warnings, errors, _ = validate_cloud_optimized_geotiff.validate(
                    self.path(f"{kind}_{stem}.tif"), full_check=True)
                self.assertEqual((warnings, errors), ([], []), f"{kind}_{stem}.tif")
        warnings, errors, _ = validate_cloud_optimized_geotiff.validate(
            self.path("hillshade.tif"), full_check=True)
        self.assertEqual((warnings, errors), ([], []), "hillshade.tif")

    def test_hillshade_is_gdals_of_the_dem_around_the_model(self):
        # The sample's DEM is no larger than the model's window: shaded cell
        # for cell, it is gdaldem's hillshade of the DEM itself.
        shade = gdal.Open(self.path("hillshade.tif"))
        band = shade.GetRasterBand(1)
        self.assertEqual((band.DataType, band.GetNoDataValue()), (gdal.GDT_Byte, 0))
        self.assertEqual(band.GetDescription(), "shaded terrain")
        dem = gdal.Open(self.dem)
        self.assertEqual(shade.GetGeoTransform(), dem.GetGeoTransform())
        self.assertTrue(shade.GetSpatialRef().IsSame(dem.GetSpatialRef()))
        reference = gdal.DEMProcessing("", dem, "hillshade", format="MEM", computeEdges=True)
        self.assertTrue(numpy.array_equal(band.ReadAsArray(),
                                          reference.GetRasterBand(1).ReadAsArray()))
        without = os.path.join(self.folder.name, "no-shade")
        run(VADREL_MAP, "inundation", SAMPLE, self.dem, without, "--no-preview", "--no-hillshade",
            "-q")
        self.assertNotIn("hillshade.tif", os.listdir(without))

    def test_zones_and_lines_add_layers_and_change_nothing_else(self):
        # --zones and --wse-lines add two layers to floodplain.gpkg (valid),
        # and every other output is that of --pac --wse byte for byte.
        base, out = (os.path.join(self.folder.name, name) for name in ("lines-base", "lines"))
        run(VADREL_MAP, "inundation", SAMPLE, self.dem, base, "--pac", "--wse", "--no-preview")
        run(VADREL_MAP, "inundation", SAMPLE, self.dem, out, "--zones", "--wse-lines", "--wse",
            "--no-preview")
        self.assertEqual(sorted(os.listdir(out)), sorted(os.listdir(base)))
        for name in os.listdir(base):
            if name.endswith((".tif", ".csv")):
                with open(os.path.join(base, name), "rb") as a, \
                        open(os.path.join(out, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), name)
        gpkg = os.path.join(out, "floodplain.gpkg")
        errors = validate_gpkg.check(gpkg, abort_at_first_error=False, extra_checks=True,
                                     warning_as_error=True)
        self.assertEqual(errors, [])
        source, before = ogr.Open(gpkg), ogr.Open(os.path.join(base, "floodplain.gpkg"))
        self.assertEqual([source.GetLayer(i).GetName() for i in range(source.GetLayerCount())],
                         ["floodplain", "wse_lines", "flood_zones", "layer_styles"])
        self.assertEqual([f.ExportToJson() for f in source.GetLayerByName("floodplain")],
                         [f.ExportToJson() for f in before.GetLayerByName("floodplain")])
        # The zones: the cells of pac.tif in each band, areas in the summary's unit.
        pac = gdal.Open(os.path.join(out, "pac.tif"))
        chance = pac.GetRasterBand(1).ReadAsArray()
        cell = abs(pac.GetGeoTransform()[1] * pac.GetGeoTransform()[5])
        zones = [(f["zone"], f["chance_min_pct"], f["chance_max_pct"], f["area_ft2"],
                  f.GetGeometryRef().GetArea()) for f in source.GetLayerByName("flood_zones")]
        cells = [(chance >= numpy.float32(1)).sum(),
                 ((chance >= numpy.float32(0.2)) & (chance < numpy.float32(1))).sum()]
        self.assertEqual([z[:3] for z in zones],
                         [("1 % annual chance", 1, None), ("0.2 % annual chance", 0.2, 1)])
        for (name, _, _, area, polygons), count in zip(zones, cells):
            self.assertGreater(count, 0, name)
            self.assertAlmostEqual(area, count * cell, places=3, msg=name)
            self.assertAlmostEqual(polygons, count * cell, places=3, msg=name)
        # The lines: of the 1 % flood, whole feet, over its wet cells (within
        # a cell), each its water surface there within a cell's rise.
        wse = gdal.Open(os.path.join(out, f"wse_{STEMS[1]}.tif"))
        surface = wse.GetRasterBand(1).ReadAsArray()
        t = wse.GetGeoTransform()
        wet = surface != -9999
        lines = list(source.GetLayerByName("wse_lines"))
        self.assertGreater(len(lines), 10)
        rise = numpy.abs(numpy.diff(numpy.where(wet, surface, numpy.nan), axis=0))
        step = numpy.nanmax(rise) + numpy.nanmax(numpy.abs(numpy.diff(
            numpy.where(wet, surface, numpy.nan), axis=1)))
        for line in lines:
            self.assertEqual((line["unit"], line["profile_id"], line["profile"]),
                             ("ft", "P002", "Max WS - 100yr"))
            self.assertEqual(line["elevation"], round(line["elevation"]))
            self.assertTrue(surface[wet].min() <= line["elevation"] <= surface[wet].max())
            for x, y in line.GetGeometryRef().GetPoints():
                col, row = int((x - t[0]) / t[1]), int((y - t[3]) / t[5])
                near = surface[max(row - 1, 0):row + 2, max(col - 1, 0):col + 2]
                near = near[near != -9999]
                self.assertGreater(near.size, 0, (x, y))
                self.assertLessEqual(numpy.abs(near - line["elevation"]).min(), step, (x, y))
        with open(os.path.join(out, "vadrel-map-manifest.txt"), encoding="utf-8") as manifest:
            text = manifest.read()
        self.assertIn("# flood zones: 1 % annual chance, 0.2 % annual chance\n", text)
        self.assertIn("# water-surface lines: Max WS - 100yr (P002), every 1\n", text)

    def test_zones_and_lines_refused_with_the_reason(self):
        out = os.path.join(self.folder.name, "zones-errors")
        cases = [
            (["--zones", "--profile", "PF 1", "--profile", "P002"], 1,
             "--zones: the flood zones are cut from the annual-chance grid, which cannot be made: "
             "the annual-chance grids need at least two mapped profiles with an annual chance"),
            (["--zones", "0.1"], 1, "--zones: 0.1 % is rarer than the rarest flood mapped (0.2 %)"),
            (["--zones", "1,x"], 2, "--zones '1,x': each zone's annual chance needs a percent"),
            (["--wse-lines-profile", "Q42"], 1,
             "--wse-lines-profile 'Q42': no profile mapped has this alias, description or ID"),
            (["--wse-interval", "0.0001"], 1, "which would give more than 10000 lines"),
            (["--wse-interval", "0"], 2, "--wse-interval needs a number greater than 0, not '0'"),
        ]
        for options, status, message in cases:
            with self.subTest(options=options):
                result = subprocess.run([VADREL_MAP, "inundation", SAMPLE, self.dem, out, *options],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_grids_on_the_dem_grid_with_wse_minus_depth_the_ground(self):
        dem = gdal.Open(self.dem)
        ground = dem.GetRasterBand(1).ReadAsArray()
        for stem in STEMS:
            depth_set, depth, nodata = self.grid(f"depth_{stem}.tif")
            _, wse, wse_nodata = self.grid(f"wse_{stem}.tif")
            self.assertEqual(depth_set.GetGeoTransform(), dem.GetGeoTransform())
            self.assertEqual(depth.shape, ground.shape)
            self.assertTrue(depth_set.GetSpatialRef().IsSame(dem.GetSpatialRef()))
            self.assertEqual((nodata, wse_nodata), (-9999, -9999))
            wet = depth != nodata
            self.assertTrue(wet.any())
            self.assertTrue((wet == (wse != wse_nodata)).all())
            self.assertTrue((depth[wet] > 0).all())
            self.assertLess(numpy.abs(wse[wet] - depth[wet] - ground[wet]).max(), 1e-3)

    def test_floodplain_summary_and_stdout_agree(self):
        errors = validate_gpkg.check(self.path("floodplain.gpkg"), abort_at_first_error=False,
                                     extra_checks=True, warning_as_error=True)
        self.assertEqual(errors, [])
        with open(self.path("summary.csv"), encoding="utf-8", newline="") as stream:
            text = stream.read()
        self.assertEqual(self.stdout, text)
        rows = list(csv.DictReader(io.StringIO(text)))
        self.assertEqual([row["alias"] for row in rows], ALIASES)
        self.assertEqual([row["depth_file"] for row in rows], [f"depth_{s}.tif" for s in STEMS])
        # The sample is in US survey feet: every number says so.
        self.assertEqual(list(rows[0])[4:], ["area_ft2", "volume_ft3", "max_depth_ft",
                                             "mean_depth_ft", "dem_coverage_pct", "complete"])
        self.assertEqual([(r["dem_coverage_pct"], r["complete"]) for r in rows],
                         [("100.0", "yes")] * 3)
        source = ogr.Open(self.path("floodplain.gpkg"))
        layer = source.GetLayerByName("floodplain")
        self.assertEqual(layer.GetGeomType(), ogr.wkbMultiPolygon)
        self.assertEqual(layer.GetSpatialRef().GetAuthorityCode(None), "2272")
        dem = gdal.Open(self.dem)
        x0, dx, _, y0, _, dy = dem.GetGeoTransform()
        x1, y1 = x0 + dx * dem.RasterXSize, y0 + dy * dem.RasterYSize
        cell_area = abs(dx * dy)
        for feature, row in zip(layer, rows):
            self.assertEqual(feature["profile_id"], row["profile_id"])
            self.assertEqual(feature["depth_file"], row["depth_file"])
            self.assertEqual(f"{feature['area_ft2']:.2f}", row["area_ft2"])
            self.assertEqual(f"{feature['volume_ft3']:.2f}", row["volume_ft3"])
            self.assertEqual(f"{feature['max_depth_ft']:.4f}", row["max_depth_ft"])
            self.assertEqual(f"{feature['dem_coverage_pct']:.1f}", row["dem_coverage_pct"])
            self.assertEqual(feature["complete"], 1)
            geometry = feature.GetGeometryRef()
            self.assertAlmostEqual(geometry.GetArea(), feature["area_ft2"],
                                   delta=1e-6 * feature["area_ft2"])
            minx, maxx, miny, maxy = geometry.GetEnvelope()
            self.assertTrue(x0 <= minx < maxx <= x1 and y1 <= miny < maxy <= y0)
            depth_set, depth, nodata = self.grid(feature["depth_file"])
            self.assertEqual(feature["area_ft2"], (depth != nodata).sum() * cell_area)
            band = depth_set.GetRasterBand(1)
            self.assertEqual(band.GetUnitType(), "ft")
            self.assertEqual(band.GetDescription(),
                             f"water depth: {row['description']} ({row['profile_id']})")

    def test_nothing_wet_gives_empty_maps(self):
        # The ground raised by half: no profile's water reaches above it (past
        # the check that finds the terrain model 350 ft off the ground lines).
        out = os.path.join(self.folder.name, "dry")
        result = run(VADREL_MAP, "inundation", SAMPLE, self.dem, out, "--z-factor", "1.5",
                     "--no-preview", "--no-terrain-check")
        self.assertEqual(result.stderr.count(": no cell is wet"), 3, result.stderr)
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        self.assertEqual([(r["area_ft2"], r["volume_ft3"], r["mean_depth_ft"]) for r in rows],
                         [("0.00", "0.00", "")] * 3)
        gpkg = os.path.join(out, "floodplain.gpkg")
        errors = validate_gpkg.check(gpkg, abort_at_first_error=False, extra_checks=True,
                                     warning_as_error=True)
        self.assertEqual(errors, [])
        source = ogr.Open(gpkg)
        for feature in source.GetLayerByName("floodplain"):
            self.assertIsNone(feature.GetGeometryRef())
            self.assertIsNone(feature["mean_depth_ft"])
        for stem in STEMS:
            path = os.path.join(out, f"depth_{stem}.tif")
            warnings, errors, _ = validate_cloud_optimized_geotiff.validate(path, full_check=True)
            self.assertEqual((warnings, errors), ([], []), path)
            dataset = gdal.Open(path)
            self.assertTrue((dataset.GetRasterBand(1).ReadAsArray() == -9999).all())

    def test_an_export_without_a_coordinate_system_maps_its_own_area(self):
        # Its layers get no system (never a made-up geographic one), so the DEM
        # gridded from them has none either: the areas are those of the sample,
        # in its header's feet, not square degrees of state-plane numbers.
        work = os.path.join(self.folder.name, "no-crs")
        os.mkdir(work)
        export = os.path.join(work, "river.sdf")
        with open(SAMPLE, encoding="utf-8", newline="") as source, \
                open(export, "w", encoding="utf-8", newline="") as target:
            for line in source:
                if line.strip().split(":")[0] not in ("MAP PROJECTION", "PROJECTION ZONE",
                                                      "DATUM"):
                    target.write(line)
        layers, dem = os.path.join(work, "river.gpkg"), os.path.join(work, "dem.tif")
        run(VADREL_MAP, "layers", export, layers)
        run("/usr/bin/python3", MAKE_DEM, layers, dem)
        srs = gdal.Open(dem).GetSpatialRef()
        self.assertTrue(srs is None or not srs.IsGeographic(), srs)
        result = run(VADREL_MAP, "inundation", export, dem, os.path.join(work, "flood"),
                     "--no-preview")
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        with open(self.path("summary.csv"), encoding="utf-8") as sample:
            expected = list(csv.DictReader(sample))
        self.assertEqual([(r["area_ft2"], r["volume_ft3"]) for r in rows],
                         [(r["area_ft2"], r["volume_ft3"]) for r in expected])

    def dem_like(self, name, values):
        """A copy of the sample's DEM holding `values`."""
        path = os.path.join(self.folder.name, name)
        source = gdal.Open(self.dem)
        copy = gdal.GetDriverByName("GTiff").CreateCopy(path, source)
        copy.GetRasterBand(1).WriteArray(values)
        copy = source = None
        return path

    def test_a_datum_offset_stops_the_run_and_noise_does_not(self):
        # The DEM raised or lowered by a datum shift stops the run with the
        # offset, its unit and which lies higher, writing nothing; the same
        # DEM with noise of 3 ft around the ground maps without a word.
        ground = gdal.Open(self.dem).ReadAsArray()
        for shift in (0.5, -0.5, 1.5, -1.5):
            with self.subTest(shift=shift):
                dem = self.dem_like(f"shifted{shift}.tif", ground + numpy.float32(shift))
                out = os.path.join(self.folder.name, f"shifted{shift}")
                result = subprocess.run([VADREL_MAP, "inundation", SAMPLE, dem, out],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                side = "below" if shift > 0 else "above"
                # The offset as measured: the shift, and the sample's own
                # scatter of a few hundredths around its ground lines.
                found = re.search(f"{re.escape(dem)}: the export's ground lines lie ([0-9.]+) ft "
                                  f"{side} the terrain model \\(the median of 672 points of its "
                                  "cut lines\\)", result.stderr)
                self.assertIsNotNone(found, result.stderr)
                self.assertAlmostEqual(float(found.group(1)), abs(shift), delta=0.02)
                self.assertIn("--z-factor is for a factor between units", result.stderr)
                self.assertIn("gdal_calc.py", result.stderr)
                self.assertIn("--no-terrain-check", result.stderr)
                self.assertFalse(os.path.exists(out))
        noise = numpy.random.default_rng(29).uniform(-3, 3, ground.shape).astype(numpy.float32)
        dem = self.dem_like("noisy.tif", ground + noise)
        result = run(VADREL_MAP, "inundation", SAMPLE, dem, os.path.join(self.folder.name, "noisy"),
                     "--no-preview")
        self.assertEqual(result.stderr, "")
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        self.assertEqual([r["complete"] for r in rows], ["yes"] * 3)
        self.assertTrue(all(float(r["area_ft2"]) > 0 for r in rows))

    def test_coverages_of_the_dem_halves_add_up(self):
        # The west and east halves of the sample's DEM: each profile's area
        # splits between them, and so does its coverage (each half measured
        # against the whole footprint, also beyond its edges).
        dataset = gdal.Open(self.dem)
        width, height = dataset.RasterXSize, dataset.RasterYSize
        halves = {}
        for name, window in (("west", [0, 0, width // 2, height]),
                             ("east", [width // 2, 0, width - width // 2, height])):
            dem = os.path.join(self.folder.name, f"{name}.tif")
            gdal.Translate(dem, dataset, srcWin=window)
            result = run(VADREL_MAP, "inundation", SAMPLE, dem,
                         os.path.join(self.folder.name, name), "--no-preview")
            halves[name] = list(csv.DictReader(io.StringIO(result.stdout)))
            self.assertEqual(result.stderr.count("the terrain model covers only"), 3)
        with open(self.path("summary.csv"), encoding="utf-8") as sample:
            whole = list(csv.DictReader(sample))
        for west, east, row in zip(halves["west"], halves["east"], whole):
            self.assertAlmostEqual(float(west["area_ft2"]) + float(east["area_ft2"]),
                                   float(row["area_ft2"]), delta=0.01)
            for half in (west, east):
                self.assertGreater(float(half["dem_coverage_pct"]), 30)
                self.assertEqual(half["complete"], "no")
            self.assertAlmostEqual(
                float(west["dem_coverage_pct"]) + float(east["dem_coverage_pct"]), 100, delta=1)

    def test_previews_are_pictures(self):
        for stem in STEMS:
            preview = gdal.Open(self.path(f"preview_{stem}.png"))
            self.assertEqual(preview.GetDriver().ShortName, "PNG")
            self.assertEqual(preview.RasterCount, 3)
            self.assertGreater(preview.RasterXSize, 600)

    def test_flood_reaches_the_water_extents_of_the_export(self):
        # At each section the export gives the two ends of the water surface;
        # 35 ft (3.5 cells) inside them the map is wet, 35 ft outside dry.
        # Not at the first and last section of a reach: the map ends at the
        # network's ends, and at the junction the export's own bounds cut
        # across from one reach's extents to the other's.
        layers = ogr.Open(self.layers)
        stations = {}
        for section in layers.GetLayerByName("cross_sections"):
            stations.setdefault(section["reach"], []).append(section["station"])
        ends = {(reach, f(values)) for reach, values in stations.items() for f in (min, max)}
        self.assertEqual(len(ends), 4)
        extents = layers.GetLayerByName("water_extents")
        profiles = {f["description"]: f["alias"] for f in layers.GetLayerByName("profiles")}
        grids = {alias: self.grid(f"depth_{stem}.tif") for alias, stem in zip(ALIASES, STEMS)}
        checked = 0
        for extent in extents:
            if (extent["reach"], extent["station"]) in ends:
                continue
            dataset, depth, nodata = grids[profiles[extent["profile"]]]
            x0, dx, _, y0, _, dy = dataset.GetGeoTransform()
            (ax, ay), (bx, by) = extent.GetGeometryRef().GetPoints()
            length = ((bx - ax) ** 2 + (by - ay) ** 2) ** 0.5
            ux, uy = (bx - ax) / length, (by - ay) / length
            for (px, py), sign in (((ax, ay), 1), ((bx, by), -1)):
                for offset, wet in ((35, True), (-35, False)):
                    x, y = px + sign * offset * ux, py + sign * offset * uy
                    col, row = int((x - x0) / dx), int((y - y0) / dy)
                    self.assertEqual(depth[row, col] != nodata, wet,
                                     f"{extent['profile']} at station {extent['station']}")
                    checked += 1
        self.assertEqual(checked, (42 - 4) * 3 * 4)

    def test_annual_chance_grids(self):
        # From the names (PF 1 says none), then with every profile given a
        # chance: each cell's chance is that of the most frequent profile
        # wetting it, or between it and the next more frequent one; no data
        # where none does; 30-year chance 1 - (1 - p)^30.
        depths = {alias: self.grid(f"depth_{stem}.tif") for alias, stem in zip(ALIASES, STEMS)}
        wet = {alias: depth != nodata for alias, (_, depth, nodata) in depths.items()}
        cases = [
            ([], {"Max_WS___1": 1, "Flood___50": 0.2},
             ["annual chance of PF 1 (P001): none (its name says none), not in pac.tif",
              "annual chance of Max WS - 100yr (P002): 1 %, read from its name ('100yr')",
              "annual chance of Flood - 500 yr (P003): 0.2 %, read from its name ('500 yr')"]),
            (["--chance", "PF 1=10", "--chance", "P002=1", "--chance", "Flood - 500 yr=0.2"],
             {"PF_1": 10, "Max_WS___1": 1, "Flood___50": 0.2},
             ["annual chance of PF 1 (P001): 10 %, --chance PF 1=10",
              "annual chance of Max WS - 100yr (P002): 1 %, --chance P002=1",
              "annual chance of Flood - 500 yr (P003): 0.2 %, --chance Flood - 500 yr=0.2"]),
        ]
        for number, (options, chances, echo) in enumerate(cases):
            with self.subTest(options=options):
                out = os.path.join(self.folder.name, f"pac{number}")
                result = run(VADREL_MAP, "inundation", SAMPLE, self.dem, out, "--no-preview",
                             "--pac", "-q", *options)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, "".join(f"vadrel-map: {line}\n" for line in echo))
                with open(os.path.join(out, "summary.csv"), encoding="utf-8") as stream:
                    rows = list(csv.DictReader(stream))
                self.assertEqual([r["annual_chance_pct"] for r in rows],
                                 [f"{chances[a]:g}" if a in chances else "" for a in ALIASES])
                grids = {}
                for name in ("pac.tif", "pct30.tif"):
                    path = os.path.join(out, name)
                    warnings, errors, _ = validate_cloud_optimized_geotiff.validate(
                        path, full_check=True)
                    self.assertEqual((warnings, errors), ([], []), name)
                    dataset = gdal.Open(path)
                    band = dataset.GetRasterBand(1)
                    self.assertEqual(dataset.GetGeoTransform(), gdal.Open(self.dem).GetGeoTransform())
                    self.assertEqual((band.GetUnitType(), band.GetNoDataValue()), ("%", -9999))
                    grids[name] = band.ReadAsArray().astype(numpy.float64)
                pac, pct30 = grids["pac.tif"], grids["pct30.tif"]
                order = sorted(chances, key=chances.get, reverse=True)
                self.assertTrue(((pac != -9999) == numpy.logical_or.reduce(
                    [wet[a] for a in order])).all())
                done = numpy.zeros(pac.shape, bool)
                for k, alias in enumerate(order):
                    here = wet[alias] & ~done
                    low = chances[order[k - 1]] if k else chances[alias]
                    self.assertTrue((pac[here] >= chances[alias] - 1e-6).all(), alias)
                    self.assertTrue((pac[here] <= low + 1e-6).all(), alias)
                    if k == 0:
                        self.assertTrue((pac[here] == numpy.float32(chances[alias])).all())
                    done |= wet[alias]
                flooded = pac != -9999
                self.assertTrue((pct30[~flooded] == -9999).all())
                self.assertLess(numpy.abs(
                    pct30[flooded] - 100 * (1 - (1 - pac[flooded] / 100) ** 30)).max(), 1e-3)

    def test_the_thread_count_changes_no_file(self):
        # One thread, three, and as many as the CPUs, with every product (the
        # flood zones, the water-surface lines, the shaded terrain, the plots
        # and the report among them): the same bytes in every file (the
        # GeoPackage in its features: it carries the time it was written),
        # into one folder written over (the project is titled after it, the
        # report names it), the run's date fixed by SOURCE_DATE_EPOCH.
        def features(path):
            dataset = gdal.OpenEx(path, gdal.OF_VECTOR)
            rows = []
            for index in range(dataset.GetLayerCount()):
                layer = dataset.GetLayer(index)
                rows.append(layer.GetName())
                for feature in layer:
                    fields = {k: v for k, v in feature.items().items() if k != "update_time"}
                    geometry = feature.GetGeometryRef()
                    rows.append((fields, bytes(geometry.ExportToWkb()) if geometry else None))
            return rows

        runs = []
        out = os.path.join(self.folder.name, "threads", "flood")
        os.makedirs(os.path.dirname(out))
        environment = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        for threads in (["--threads", "1"], ["--threads", "3"], []):
            result = subprocess.run(
                [VADREL_MAP, "inundation", SAMPLE, self.dem, out, "--wse", "--hazard", "--pac",
                 "--zones", "--wse-lines", "--report", "--overwrite", "-q", *threads],
                capture_output=True, text=True, check=False, env=environment)
            self.assertEqual(result.returncode, 0, result.stderr)
            files = {}
            for name in sorted(os.listdir(out)):
                if name.endswith(".gpkg"):
                    files[name] = features(os.path.join(out, name))
                else:
                    with open(os.path.join(out, name), "rb") as stream:
                        files[name] = stream.read()
            runs.append(files)
        for name in ("pac.tif", "hillshade.tif", "plots.pdf", "report.pdf"):
            self.assertIn(name, runs[0])
        for layer in ("flood_zones", "wse_lines"):
            self.assertIn(layer, runs[0]["floodplain.gpkg"])
        for files in runs[1:]:
            self.assertEqual(sorted(files), sorted(runs[0]))
            for name, content in files.items():
                self.assertTrue(content == runs[0][name], name)

    def test_annual_chance_errors(self):
        out = os.path.join(self.folder.name, "pac-errors")
        cases = [
            (["--chance", "P002=0.2", "--chance", "P003=1"], 1,
             "profile Max WS - 100yr (P002, 0.2 %) has its water surface below that of profile "
             "Flood - 500 yr (P003, 1 %) at every cross section where both have one: are their "
             "chances swapped? (--chance)"),
            (["--pac", "--profile", "PF 1", "--profile", "P002"], 1,
             "the annual-chance grids need at least two mapped profiles with an annual chance "
             "(only Max WS - 100yr has one, 1 %)"),
            (["--chance", "P002=1"], 2, "--chance is needed for at least two profiles"),
        ]
        for options, status, message in cases:
            with self.subTest(options=options):
                result = subprocess.run([VADREL_MAP, "inundation", SAMPLE, self.dem, out, *options],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(out))

    def products_run(self, name, *flags):
        out = os.path.join(self.folder.name, name)
        result = run(VADREL_MAP, "inundation", SAMPLE, self.dem, out, *flags)
        self.assertEqual(result.stderr, "")
        return out, list(csv.DictReader(io.StringIO(result.stdout)))

    def test_velocity_and_hazard_leave_the_other_outputs_as_they_were(self):
        out, rows = self.products_run("products", "--wse", "--hazard")
        added = [f"{kind}_{stem}.{ext}" for stem in STEMS for kind in ("velocity", "hazard")
                 for ext in ("tif", "png")]
        self.assertEqual(sorted(os.listdir(out)), sorted(os.listdir(self.out) + added))
        for name in os.listdir(self.out):
            if name.endswith((".tif", ".png")):
                with open(self.path(name), "rb") as a, open(os.path.join(out, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), name)
        with open(self.path("summary.csv"), encoding="utf-8") as base:
            self.assertEqual([list(r.items()) for r in csv.DictReader(base)],
                             [list(r.items())[:10] for r in rows])
        self.assertEqual(list(rows[0])[10:], ["max_velocity_ft_s", "mean_velocity_ft_s"] +
                         [f"hazard_H{k}_area_ft2" for k in range(1, 7)])
        for stem in STEMS:
            for kind in ("velocity", "hazard"):
                preview = gdal.Open(os.path.join(out, f"{kind}_{stem}.png"))
                self.assertEqual((preview.GetDriver().ShortName, preview.RasterCount), ("PNG", 3))

    def test_velocity_grids_hold_the_export_velocities_where_wet(self):
        out, rows = self.products_run("velocity", "--velocity", "--no-preview")
        fastest = 0.0
        with open(SAMPLE, encoding="utf-8") as sample:
            in_velocities = False
            for line in sample:
                if line.strip().startswith("VELOCITIES:"):
                    in_velocities = True
                elif in_velocities and "," in line:
                    fastest = max(fastest, float(line.split(",")[1]))
                else:
                    in_velocities = False
        dem = gdal.Open(self.dem)
        cell_area = abs(dem.GetGeoTransform()[1] * dem.GetGeoTransform()[5])
        for stem, row in zip(STEMS, rows):
            path = os.path.join(out, f"velocity_{stem}.tif")
            warnings, errors, _ = validate_cloud_optimized_geotiff.validate(path, full_check=True)
            self.assertEqual((warnings, errors), ([], []), path)
            dataset = gdal.Open(path)
            band = dataset.GetRasterBand(1)
            self.assertEqual(band.DataType, gdal.GDT_Float32)
            self.assertEqual((band.GetUnitType(), band.GetNoDataValue()), ("ft/s", -9999))
            self.assertEqual(dataset.GetGeoTransform(), dem.GetGeoTransform())
            velocity = band.ReadAsArray()
            _, depth, nodata = self.grid(f"depth_{stem}.tif")
            wet = depth != nodata
            self.assertTrue((wet == (velocity != -9999)).all(), stem)
            self.assertTrue((velocity[wet] >= 0).all() and (velocity[wet] <= fastest).all())
            self.assertEqual(row["max_velocity_ft_s"], f"{velocity[wet].max():.4f}")
            self.assertAlmostEqual(float(row["mean_velocity_ft_s"]),
                                   velocity[wet].astype(float).mean(), places=3)
            self.assertEqual(float(row["area_ft2"]), wet.sum() * cell_area)

    def test_hazard_classes_follow_the_published_limits(self):
        out, rows = self.products_run("hazard", "--hazard", "aidr", "--no-preview")
        foot = 0.3048
        limits = [(0.3, 2.0, 0.3), (0.5, 2.0, 0.6), (1.2, 2.0, 0.6), (2.0, 2.0, 1.0),
                  (4.0, 4.0, 4.0)]
        for stem, row in zip(STEMS, rows):
            path = os.path.join(out, f"hazard_{stem}.tif")
            warnings, errors, _ = validate_cloud_optimized_geotiff.validate(path, full_check=True)
            self.assertEqual((warnings, errors), ([], []), path)
            self.assertFalse(os.path.exists(path + ".aux.xml"))
            dataset = gdal.Open(path)
            band = dataset.GetRasterBand(1)
            self.assertEqual((band.DataType, band.GetNoDataValue()), (gdal.GDT_Byte, 0))
            table = band.GetColorTable()
            self.assertEqual(table.GetColorEntry(0)[3], 0)
            self.assertEqual(len({table.GetColorEntry(k) for k in range(1, 7)}), 6)
            self.assertTrue(band.GetMetadataItem("CLASS_1").startswith("H1: generally safe"))
            self.assertTrue(band.GetMetadataItem("CLASS_6").startswith("H6: "))
            self.assertIn("CLASS_3=H3: unsafe for vehicles, children and the elderly",
                          gdal.Info(path))
            for k in range(band.GetOverviewCount()):
                overview = band.GetOverview(k).ReadAsArray()
                self.assertTrue(numpy.isin(overview, range(7)).all())
            hazard = band.ReadAsArray()
            _, depth, nodata = self.grid(f"depth_{stem}.tif")
            velocity = gdal.Open(os.path.join(out, f"velocity_{stem}.tif")).ReadAsArray()
            wet = depth != nodata
            d = depth[wet].astype(float) * foot
            v = velocity[wet].astype(float) * foot
            expected = numpy.full(d.shape, 6)
            for k, (dl, vl, pl) in reversed(list(enumerate(limits, 1))):
                within = (d <= dl * (1 + 1e-6)) & (v <= vl * (1 + 1e-6)) & (d * v <= pl * (1 + 1e-6))
                expected[within] = k
            self.assertTrue((hazard[~wet] == 0).all())
            self.assertTrue((hazard[wet] == expected).all(), stem)
            areas = [float(row[f"hazard_H{k}_area_ft2"]) for k in range(1, 7)]
            self.assertAlmostEqual(sum(areas), float(row["area_ft2"]), delta=0.05)

    def floodplain_rows(self, out):
        """The floodplain layer's fields, per feature."""
        source = ogr.Open(os.path.join(out, "floodplain.gpkg"))
        return [feature.items() for feature in source.GetLayerByName("floodplain")]

    def test_the_floodplain_layer_has_the_product_columns(self):
        out, rows = self.products_run("products-layer", "--hazard", "--no-preview")
        for feature, row in zip(self.floodplain_rows(out), rows):
            self.assertEqual(list(feature), list(row))
            for name in list(row)[10:]:
                self.assertEqual(f"{feature[name]:.{4 if 'velocity' in name else 2}f}",
                                 row[name], name)

    def test_hazard_without_velocities_is_not_known_rather_than_0(self):
        # The sample without its velocities: the run maps and says once that
        # nothing of the velocity or the hazard is known; summary.csv leaves
        # those cells empty and the floodplain layer NULL, never 0.
        export = os.path.join(self.folder.name, "no-velocities.sdf")
        with open(SAMPLE, encoding="utf-8", newline="") as source, \
                open(export, "w", encoding="utf-8", newline="") as target:
            in_velocities = False
            for line in source:
                if line.startswith("  VELOCITIES:"):
                    in_velocities = True
                elif in_velocities and line.startswith("    "):
                    continue
                elif not line.startswith("  PROFILE ID:"):
                    in_velocities = False
                    target.write(line)
        out = os.path.join(self.folder.name, "no-velocities")
        result = run(VADREL_MAP, "inundation", export, self.dem, out, "--hazard", "--no-preview")
        self.assertEqual(result.stderr,
                         f"vadrel-map: warning: {export}: the profiles mapped have no velocities "
                         "in the export: no cell gets a velocity or a hazard class, and "
                         "summary.csv leaves their velocity and hazard columns empty (not known, "
                         "rather than 0)\nvadrel-map: 1 warning\n")
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        with open(self.path("summary.csv"), encoding="utf-8") as sample:
            self.assertEqual([list(r.items()) for r in csv.DictReader(sample)],
                             [list(r.items())[:10] for r in rows])
        products = list(rows[0])[10:]
        self.assertEqual(len(products), 8)
        for feature, row in zip(self.floodplain_rows(out), rows):
            self.assertGreater(float(row["area_ft2"]), 0)
            self.assertEqual([row[name] for name in products], [""] * 8)
            self.assertEqual([feature[name] for name in products], [None] * 8)
        for stem in STEMS:
            hazard = gdal.Open(os.path.join(out, f"hazard_{stem}.tif")).ReadAsArray()
            self.assertTrue((hazard == 0).all())

    def test_the_uk_rating_has_four_classes(self):
        out, rows = self.products_run("uk", "--hazard=UK", "--no-preview")
        self.assertEqual(list(rows[0])[12:], [f"hazard_{c}_area_ft2" for c in
                                              ("low", "moderate", "significant", "extreme")])
        for stem in STEMS:
            dataset = gdal.Open(os.path.join(out, f"hazard_{stem}.tif"))
            band = dataset.GetRasterBand(1)
            self.assertTrue(numpy.isin(band.ReadAsArray(), range(5)).all())
            self.assertTrue(band.GetMetadataItem("CLASS_4").startswith("extreme: "))
            self.assertIsNone(band.GetMetadataItem("CLASS_5"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
