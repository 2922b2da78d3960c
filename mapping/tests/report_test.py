#!/usr/bin/python3
"""The map book of the bundled sample as its readers see it: the PDF read with
poppler's tools (pdftotext, pdffonts, pdfinfo, pdftoppm), the folder with GDAL.

    report_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

Maps the sample's three profiles with their annual chances (--chance) and
--report, then: report.pdf and plots.pdf are outputs of the run, in its
manifest; `vadrel-map report` with a title in Greek, Cyrillic and French gives
a PDF whose text holds the title, every profile, the units and the coordinate
system, with DejaVu Sans embedded, a map sheet per flood and grid and the
plots; the same folder gives the same bytes twice; the map sheets drawn as
pictures show the depth in blue; a folder whose floodplain.gpkg has the layers
flood_zones and wse_lines gets a sheet of the zones and the lines' elevations;
and what cannot be a report is refused. Needs Debian's python3-gdal and
poppler-utils (run it with /usr/bin/python3).
"""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

VADREL_MAP, SAMPLE, MAKE_DEM = sys.argv[1], sys.argv[2], sys.argv[3]
TITLE = "\u03a0\u03bb\u03b7\u03bc\u03bc\u03cd\u03c1\u03b1 \u2013 \u041f\u0430\u0432\u043e\u0434\u043e\u043a \u2013 Crue centennale (\u00e9t\u00e9)"
PROFILES = ["PF 1 (P001)", "Max WS - 100yr (P002)", "Flood - 500 yr (P003)"]
CHANCES = ["--chance", "PF 1=10", "--chance", "Max WS - 100yr=1", "--chance", "Flood - 500 yr=0.2"]
TOOLS = ["pdftotext", "pdffonts", "pdfinfo", "pdftoppm"]


def run(*command, status=0):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    assert result.returncode == status, f"{command}: {result.returncode} {result.stderr}"
    return result


def pages_of(pdf):
    """The text of each page."""
    count = int(next(line.split()[1] for line in run("pdfinfo", pdf).stdout.splitlines()
                     if line.startswith("Pages:")))
    return [run("pdftotext", "-layout", "-f", str(p), "-l", str(p), pdf, "-").stdout
            for p in range(1, count + 1)]


def ppm_pixels(path):
    """Width, height and the RGB bytes of a binary PPM."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6", fields[0]
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]


class SampleReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        assert not missing, f"{missing} missing (Debian: poppler-utils)"
        cls.folder = tempfile.mkdtemp(prefix="vadrel-map-report-")
        work = cls.folder
        cls.layers = os.path.join(work, "river.gpkg")
        cls.dem = os.path.join(work, "dem.tif")
        cls.out = os.path.join(work, "flood")
        run(VADREL_MAP, "layers", SAMPLE, cls.layers, "-q")
        run("/usr/bin/python3", MAKE_DEM, cls.layers, cls.dem)
        run(VADREL_MAP, "inundation", SAMPLE, cls.dem, cls.out, "--hazard", "--report", "-q",
            *CHANCES)
        cls.book = os.path.join(work, "book.pdf")
        run(VADREL_MAP, "report", cls.out, "--out", cls.book, "--title", TITLE, "-q")
        cls.pages = pages_of(cls.book)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_run_writes_its_report_and_plots(self):
        with open(os.path.join(self.out, "vadrel-map-manifest.txt"), encoding="utf-8") as f:
            manifest = f.read().splitlines()
        for role, name in [("plots", "plots.pdf"), ("report", "report.pdf")]:
            self.assertIn(f"# role {role}: {name}", manifest)
            self.assertIn(name, manifest)
        self.assertTrue(any(line.startswith("# date: ") and line.endswith(" UTC")
                            for line in manifest), manifest)
        run_pages = pages_of(os.path.join(self.out, "report.pdf"))
        # The run's report: titled by the export, the same sheets as the command's.
        self.assertIn("Cedar Creek Flood Study", run_pages[0])
        self.assertEqual(len(run_pages), len(self.pages))
        plots = pages_of(os.path.join(self.out, "plots.pdf"))
        self.assertEqual(len(plots), 2 + 42)
        self.assertIn("Cedar Creek / Upper: water-surface profiles", plots[0])

    def test_the_cover_and_summary_say_what_was_mapped(self):
        cover, summary = self.pages[0], self.pages[1]
        self.assertIn(TITLE, cover)
        for wanted in ["Cedar Creek Flood Study", "NAD83 / Pennsylvania South (ftUS) (EPSG:2272)",
                       "US survey foot", "feet (ft)", "river.sdf", "dem.tif",
                       "AIDR 7-3 combined hazard curves (H1-H6)", "Study area"] + PROFILES:
            self.assertIn(wanted, cover)
        for wanted in PROFILES + ["Max. depth", "ft\u00b2", "Annual chance", "H1"]:
            self.assertIn(wanted, summary)
        contents = self.pages[2]
        for wanted in ["Contents", "Map sheets", "Water depth: PF 1 (P001)", "Floodplains",
                       "Profiles and cross sections", "Cedar Creek / Lower"]:
            self.assertIn(wanted, contents)
        for page in self.pages:
            self.assertIn(TITLE, page)  # in every footer

    def test_a_sheet_per_flood_and_grid_then_the_plots(self):
        def sheets(title):
            return [p for p in self.pages if p.split("\n")[-3:] and title in p and "Source:" in p]
        for kind in ["Water depth", "Flow velocity", "Flood hazard"]:
            found = sheets(kind)
            self.assertEqual(len(found), 3, kind)
            for page, profile in zip(found, PROFILES):
                self.assertIn(profile, page)
                self.assertIn("Coordinate system: NAD83", page)
                self.assertIn("(EPSG:2272)", page)
                self.assertIn("Scale 1 : ", page)
        depth = sheets("Water depth")[0]
        self.assertIn("Depth (ft)", depth)
        self.assertIn("10 % annual chance", depth)
        # The cut lines' river stations, set along the lines: pdftotext gives
        # the glyphs of a turned label one by one.
        first = str(self.pages.index(depth) + 1)
        raw = run("pdftotext", "-raw", "-f", first, "-l", first, self.book, "-").stdout
        self.assertIn("95009000", "".join(raw.split()))
        self.assertIn("7000*", "".join(raw.split()))  # an interpolated section
        self.assertIn("H6: unsafe", sheets("Flood hazard")[0])
        self.assertEqual(len(sheets("Source: pac.tif")), 1)
        self.assertEqual(len(sheets("Source: pct30.tif")), 1)
        self.assertIn("Annual chance of flooding (%)", sheets("Source: pac.tif")[0])
        self.assertEqual(len(sheets("Floodplain of each profile")), 1)
        profiles = [p for p in self.pages if ": water-surface profiles" in p]
        sections = [p for p in self.pages if ": cross section at river station" in p]
        self.assertEqual((len(profiles), len(sections)), (2, 42))

    def test_dejavu_sans_embedded(self):
        rows = run("pdffonts", self.book).stdout.splitlines()[2:]
        self.assertTrue(rows)
        for row in rows:
            fields = row.split()
            self.assertRegex(fields[0], r"^[A-Z]{6}\+DejaVuSans(-Bold)?$", row)
            self.assertEqual(fields[-5:-2], ["yes", "yes", "yes"], row)

    def test_the_same_folder_gives_the_same_bytes(self):
        # Again, and on one, two and seven threads: the sheets' grids are read
        # ahead on any thread, the pages drawn in their order.
        for threads in [None, "1", "2", "7"]:
            again = os.path.join(self.folder, "again.pdf")
            extra = ["--threads", threads] if threads else []
            run(VADREL_MAP, "report", self.out, "--out", again, "--title", TITLE, "-q",
                "--overwrite", *extra)
            self.assertTrue(filecmp.cmp(self.book, again, shallow=False), threads)
        self.assertNotIn("CreationDate", run("pdfinfo", self.book).stdout)

    def test_the_sheets_as_pictures(self):
        # The first depth sheet: the map frame's pixels, among the grey
        # relief some clearly blue (the water).
        first = str(next(i for i, p in enumerate(self.pages)
                         if "Water depth" in p and "Source:" in p) + 1)
        stem = os.path.join(self.folder, "page")
        run("pdftoppm", "-r", "40", "-f", first, "-l", first, self.book, stem)
        picture = [n for n in os.listdir(self.folder) if n.startswith("page")][0]
        width, height, pixels = ppm_pixels(os.path.join(self.folder, picture))
        blue = grey = 0
        for y in range(height // 10, height * 7 // 10):
            for x in range(width // 10, width * 9 // 10):
                r, g, b = pixels[3 * (y * width + x):3 * (y * width + x) + 3]
                blue += b > r + 60
                grey += abs(r - b) < 16 and 80 < r < 250
        self.assertGreater(blue, 20)
        self.assertGreater(grey, width * height // 10)


class FolderLayers(unittest.TestCase):
    """A floodplain.gpkg with flood zones and water-surface lines."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vadrel-map-report-layers-")
        work = cls.folder
        layers, dem = os.path.join(work, "river.gpkg"), os.path.join(work, "dem.tif")
        cls.out = os.path.join(work, "flood")
        run(VADREL_MAP, "layers", SAMPLE, layers, "-q")
        run("/usr/bin/python3", MAKE_DEM, layers, dem)
        run(VADREL_MAP, "inundation", SAMPLE, dem, cls.out, "--profile", "P002", "-q",
            "--no-plots")
        source = ogr.Open(os.path.join(cls.out, "floodplain.gpkg"), 1)
        floodplain = source.GetLayerByName("floodplain")
        srs = floodplain.GetSpatialRef()
        feature = floodplain.GetNextFeature()
        area = feature.GetGeometryRef().Clone()
        zones = source.CreateLayer("flood_zones", srs, ogr.wkbMultiPolygon)
        for name, kind in [("zone", ogr.OFTString), ("chance_min_pct", ogr.OFTReal),
                           ("chance_max_pct", ogr.OFTReal), ("area_ft2", ogr.OFTReal)]:
            zones.CreateField(ogr.FieldDefn(name, kind))
        # As inundation --zones writes them: the most frequent zone has no upper bound.
        for name, low, high in [("AE (1 % annual chance)", 1, None), ("X (0.2 %)", 0.2, 1)]:
            zone = ogr.Feature(zones.GetLayerDefn())
            zone.SetField("zone", name)
            zone.SetField("chance_min_pct", low)
            if high is not None:
                zone.SetField("chance_max_pct", high)
            zone.SetGeometry(area)
            zones.CreateFeature(zone)
        lines = source.CreateLayer("wse_lines", srs, ogr.wkbLineString)
        for name, kind in [("elevation", ogr.OFTReal), ("unit", ogr.OFTString),
                           ("profile", ogr.OFTString)]:
            lines.CreateField(ogr.FieldDefn(name, kind))
        envelope = area.GetEnvelope()
        middle = (envelope[0] + envelope[1]) / 2
        line = ogr.Feature(lines.GetLayerDefn())
        line.SetField("elevation", 718.26)
        line.SetField("unit", "ft")
        line.SetField("profile", "Max WS - 100yr")
        line.SetGeometry(ogr.CreateGeometryFromWkt(
            f"LINESTRING ({middle} {envelope[2]}, {middle} {envelope[3]})"))
        lines.CreateFeature(line)
        # The layers and features before their dataset, as GDAL's bindings need.
        zone = line = feature = zones = lines = floodplain = None
        source = None
        run(VADREL_MAP, "report", cls.out, "-q")
        cls.pages = pages_of(os.path.join(cls.out, "report.pdf"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_zones_sheet_and_the_lines_elevations(self):
        zones = [p for p in self.pages if "Flood zones" in p and "Source:" in p]
        self.assertEqual(len(zones), 1)
        self.assertIn("AE (1 % annual chance): 1 % annual chance or more", zones[0])
        self.assertIn("X (0.2 %): 0.2\u20131 % annual chance", zones[0])
        depth = [p for p in self.pages if "Water depth" in p and "Source:" in p][0]
        self.assertIn("718.3 ft", depth)
        self.assertIn("Water-surface elevation lines", depth)


class Refusals(unittest.TestCase):
    def test_what_cannot_be_a_report(self):
        with tempfile.TemporaryDirectory() as work:
            empty = os.path.join(work, "empty")
            os.mkdir(empty)
            result = run(VADREL_MAP, "report", empty, status=1)
            self.assertIn("holds no flood grids to map", result.stderr)
            self.assertEqual(os.listdir(empty), [])
            result = run(VADREL_MAP, "report", empty, "--out", "book.txt", status=2)
            self.assertIn("--out needs a file name ending in .pdf", result.stderr)
            result = run(VADREL_MAP, "report", os.path.join(work, "none"), status=1)
            self.assertIn("is not a folder", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
