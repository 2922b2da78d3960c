#!/usr/bin/python3
"""The QGIS project of a flood folder, opened with QGIS itself.

    project_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

Maps the bundled sample with its layers (--wse --layers), and builds a folder of
every product by hand with GDAL (velocity, hazard classes, the chance grids,
merged floodplains of two models) for `vadrel-map project`. Each project is opened
with PyQGIS (offscreen): every layer valid, the styles QGIS made of it, the
project's system, the paths relative (read from the .qgs in the zip), and the
folder moved elsewhere still opens. The floodplain's style is read back from its
GeoPackage's layer_styles with OGR. Needs Debian's python3-gdal; the checks that
open QGIS need python3-qgis and skip without it (run with /usr/bin/python3).
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import numpy
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import QgsApplication, QgsCoordinateReferenceSystem, QgsExpression, QgsProject
    QGIS = QgsApplication([], False)
    QGIS.initQgis()
except ImportError:
    QGIS = None
NEEDS_QGIS = unittest.skipUnless(QGIS, "qgis.core is not installed (Debian: python3-qgis)")

VADREL_MAP, SAMPLE, MAKE_DEM = sys.argv[1], sys.argv[2], sys.argv[3]
STEMS = ["PF_1", "Max_WS_-_100yr", "Flood_-_500_yr"]
DESCRIPTIONS = ["PF 1", "Max WS - 100yr", "Flood - 500 yr"]


def run(*command, status=0):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    assert result.returncode == status, f"{command}: {result.returncode} {result.stderr}"
    return result


def open_project(path):
    project = QgsProject()
    assert project.read(path), f"{path}: {project.error()}"
    return project


def qgs_xml(path):
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        assert len(names) == 1 and names[0].endswith(".qgs"), names
        return ET.fromstring(archive.read(names[0]))


def folder_state(folder):
    state = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as data:
            state[name] = hashlib.sha256(data.read()).hexdigest()
    return state


def write_grid(path, values, unit="", description="", nodata=-9999.0, kind=gdal.GDT_Float32,
               colours=None, names=None):
    """A grid of 20 x 10 cells of 10 m in UTM zone 15 north."""
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(26915)
    grid = gdal.GetDriverByName("GTiff").Create(path, 20, 10, 1, kind)
    grid.SetGeoTransform([500000, 10, 0, 4100000, 0, -10])
    grid.SetProjection(srs.ExportToWkt())
    band = grid.GetRasterBand(1)
    band.SetNoDataValue(nodata)
    band.WriteArray(values)
    band.SetUnitType(unit)
    band.SetDescription(description)
    if colours:
        table = gdal.ColorTable()
        for value, colour in enumerate(colours):
            table.SetColorEntry(value, colour)
        band.SetColorTable(table)
    if names:
        band.SetCategoryNames(names)
    grid = None


def write_merged_floodplains(path):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(26915)
    source = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = source.CreateLayer("floodplains", srs, ogr.wkbMultiPolygon)
    for name, kind in [("model_id", ogr.OFTString), ("profile_id", ogr.OFTString),
                       ("description", ogr.OFTString), ("area_m2", ogr.OFTReal)]:
        layer.CreateField(ogr.FieldDefn(name, kind))
    for model in ("upper", "lower"):
        for number, size in ((1, 50), (2, 100)):
            feature = ogr.Feature(layer.GetLayerDefn())
            feature["model_id"], feature["profile_id"] = model, f"P00{number}"
            feature["description"], feature["area_m2"] = f"Q{number}", size * size
            x = 500000 if model == "upper" else 500100
            feature.SetGeometry(ogr.CreateGeometryFromWkt(
                f"MULTIPOLYGON((({x} 4099900,{x + size} 4099900,{x + size} 4100000,"
                f"{x} 4100000,{x} 4099900)))"))
            layer.CreateFeature(feature)
    source = None


def map_sample(test_class, *flags):
    """The sample's layers, its terrain and its flood maps (inundation with `flags`), in a
    temporary folder: the class's `folder`, `layers`, `dem` and `out`."""
    test_class.folder = tempfile.TemporaryDirectory()
    work = os.path.join(test_class.folder.name, "study")
    os.mkdir(work)
    test_class.layers = os.path.join(work, "river.gpkg")
    test_class.dem = os.path.join(work, "dem.tif")
    test_class.out = os.path.join(work, "flood")
    run(VADREL_MAP, "layers", SAMPLE, test_class.layers)
    run("/usr/bin/python3", MAKE_DEM, test_class.layers, test_class.dem)
    run(VADREL_MAP, "inundation", SAMPLE, test_class.dem, test_class.out, *flags, "--layers",
        test_class.layers, "--no-preview", "-q")


class SampleProjectTest(unittest.TestCase):
    """The project that inundation writes, with the model's layers."""

    @classmethod
    def setUpClass(cls):
        map_sample(cls, "--wse")
        cls.project = os.path.join(cls.out, "flood.qgz")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_project_is_an_output_of_the_run(self):
        with open(os.path.join(self.out, "vadrel-map-manifest.txt"), encoding="utf-8") as manifest:
            self.assertIn("flood.qgz", manifest.read().split("\n"))

    def test_paths_are_relative(self):
        root = qgs_xml(self.project)
        sources = [element.text for element in root.iter("datasource")]
        # grids, floodplain, model layers, shaded terrain
        self.assertEqual(len(sources), 3 * 2 + 1 + 15 + 1)
        for source in sources:
            self.assertTrue(source.startswith("./") or source.startswith("../river.gpkg|"),
                            source)
        self.assertEqual(root.find("properties/Paths/Absolute").text, "false")

    def test_floodplain_style_in_its_geopackage(self):
        source = ogr.Open(os.path.join(self.out, "floodplain.gpkg"))
        rows = [(row["f_table_name"], row["useAsDefault"], row["styleQML"])
                for row in source.GetLayerByName("layer_styles")]
        self.assertEqual([row[:2] for row in rows], [("floodplain", 1)])
        style = ET.fromstring(rows[0][2].encode())
        renderer = style.find("renderer-v2")
        self.assertEqual(renderer.get("type"), "categorizedSymbol")
        self.assertEqual([c.get("label") for c in renderer.iter("category")], DESCRIPTIONS)
        self.assertEqual(renderer.find("orderby/orderByClause").text, '"area_ft2"')

    @NEEDS_QGIS
    def test_every_layer_opens_in_its_style(self):
        project = open_project(self.project)
        layers = {layer.name(): layer for layer in project.mapLayers().values()}
        self.assertEqual(len(layers), 23)
        for name, layer in layers.items():
            self.assertTrue(layer.isValid(), name)
        for stem, description in zip(STEMS, DESCRIPTIONS):
            group = project.layerTreeRoot().findGroup(f"{description} (P00{STEMS.index(stem) + 1})")
            self.assertIsNotNone(group, description)
            depth = [l for l in group.findLayers() if l.name().startswith("Depth (ft)")][0].layer()
            self.assertEqual(depth.renderer().type(), "singlebandpseudocolor")
            legend = depth.renderer().shader().rasterShaderFunction().legendSettings()
            self.assertEqual(legend.suffix(), " ft")
        floodplain = layers["floodplain"]
        renderer = floodplain.renderer()
        self.assertEqual(renderer.type(), "categorizedSymbol")
        categories = renderer.categories()  # the symbols live as long as the list
        self.assertEqual([c.label() for c in categories], DESCRIPTIONS)
        self.assertLess(categories[0].symbol().color().alpha(), 255)
        self.assertTrue(renderer.orderByEnabled())
        order = renderer.orderBy().list()
        self.assertEqual([(o.expression().expression(), o.ascending()) for o in order],
                         [('"area_ft2"', False)])
        self.assertEqual(layers["reaches"].renderer().type(), "singleSymbol")
        self.assertEqual(layers["reaches"].renderer().symbol().color().name(), "#1f4ea0")

    @NEEDS_QGIS
    def test_crs_is_the_grids(self):
        project = open_project(self.project)
        dem = QgsCoordinateReferenceSystem.fromWkt(gdal.Open(self.dem).GetProjection())
        self.assertTrue(project.crs().isValid())
        self.assertEqual(project.crs(), dem)

    @NEEDS_QGIS
    def test_moved_study_still_opens(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            moved = os.path.join(elsewhere, "moved")
            shutil.copytree(os.path.dirname(self.out), moved)
            project = open_project(os.path.join(moved, "flood", "flood.qgz"))
            for layer in project.mapLayers().values():
                self.assertTrue(layer.isValid(), layer.name())
                self.assertTrue(layer.source().startswith(moved), layer.source())


class FolderProjectTest(unittest.TestCase):
    """`vadrel-map project` on a folder it did not write, with every product."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.out = cls.folder.name
        depth = numpy.linspace(0, 2, 200, dtype="f4").reshape(10, 20)
        for stem in ("Q1", "Q2"):
            write_grid(f"{cls.out}/depth_{stem}.tif", depth, "m", f"water depth: {stem} (P1)")
            write_grid(f"{cls.out}/velocity_{stem}.tif", depth * 1.5, "m/s")
            classes = (numpy.arange(200).reshape(10, 20) % 6 + 1).astype("u1")
            write_grid(f"{cls.out}/hazard_{stem}.tif", classes, nodata=0, kind=gdal.GDT_Byte,
                       colours=[(0, 0, 0, 0), (0, 200, 0, 255), (200, 200, 0, 255),
                                (250, 150, 0, 255), (250, 0, 0, 255), (150, 0, 0, 255),
                                (80, 0, 80, 255)],
                       names=["", "H1", "H2", "H3", "H4", "H5", "H6"])
        write_grid(f"{cls.out}/pac.tif", depth * 5, "%")
        write_grid(f"{cls.out}/pct30.tif", depth * 40)
        write_merged_floodplains(f"{cls.out}/floodplains.gpkg")
        cls.before = folder_state(cls.out)
        cls.result = run(VADREL_MAP, "project", cls.out)
        cls.project = os.path.join(cls.out, "flood.qgz")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_only_the_project_is_added(self):
        after = folder_state(self.out)
        self.assertEqual(after.pop("flood.qgz", None) is not None, True)
        self.assertEqual(after, self.before)
        self.assertEqual(self.result.stdout, f"{self.project}: 9 layers\n")

    def test_existing_project_is_replaced_only_with_overwrite(self):
        before = folder_state(self.out)
        result = run(VADREL_MAP, "project", self.out, status=1)
        self.assertIn("flood.qgz", result.stderr)
        self.assertEqual(folder_state(self.out), before)
        run(VADREL_MAP, "project", self.out, "--out", "other.qgs", "--overwrite")
        os.remove(os.path.join(self.out, "other.qgs"))

    def test_empty_folder_is_refused(self):
        with tempfile.TemporaryDirectory() as empty:
            result = run(VADREL_MAP, "project", empty, status=1)
            self.assertIn("holds no flood outputs", result.stderr)
            self.assertEqual(os.listdir(empty), [])

    @NEEDS_QGIS
    def test_every_product_in_its_style(self):
        project = open_project(self.project)
        layers = {layer.name(): layer for layer in project.mapLayers().values()}
        for name, layer in layers.items():
            self.assertTrue(layer.isValid(), name)
        kinds = {name.split(":")[0]: layer.renderer().type() for name, layer in layers.items()}
        self.assertEqual(kinds, {
            "Depth (m)": "singlebandpseudocolor", "Velocity (m/s)": "singlebandpseudocolor",
            "Hazard class": "paletted",
            "Annual chance of flooding (%)": "singlebandpseudocolor",
            "Chance of flooding in 30 years (%)": "singlebandpseudocolor",
            "floodplains": "categorizedSymbol"})
        hazard = layers["Hazard class: Q1 (P1)"].renderer()
        self.assertEqual([(c.value, c.label) for c in hazard.classes()],
                         [(n, f"H{n}") for n in range(1, 7)])
        self.assertEqual(hazard.classes()[1].color.name(), "#c8c800")
        velocity = layers["Velocity (m/s): Q1 (P1)"].renderer()
        self.assertEqual(velocity.shader().rasterShaderFunction().legendSettings().suffix(), " m/s")
        merged = layers["floodplains"].renderer()
        self.assertEqual([c.label() for c in merged.categories()],
                         ["upper: Q1", "upper: Q2", "lower: Q1", "lower: Q2"])
        order = merged.orderBy().list()
        self.assertEqual([o.expression().expression() for o in order], ['"area_m2"'])
        self.assertEqual(project.crs().authid(), "EPSG:26915")
        visible = [l.name() for l in project.layerTreeRoot().findLayers() if l.isVisible()]
        self.assertEqual(visible, ["Depth (m): Q1 (P1)", "floodplains"])


class PrintLayoutsTest(unittest.TestCase):
    """The project of a run with flood zones and water-surface lines, as a planner
    opens it: a print layout per flood (the 1 % flood's first) and one of the
    zones, each exported to PDF by QGIS and looked at as a picture; the shaded
    terrain under everything; the 1 % flood's group first, shown and expanded, the
    other floods' unticked; labels on the cross sections and the lines. `vadrel-map
    project` makes the same project of the folder."""

    SHEETS = ["Max WS - 100yr (P002)", "PF 1 (P001)", "Flood - 500 yr (P003)", "Flood zones"]

    @classmethod
    def setUpClass(cls):
        map_sample(cls, "--zones", "--wse-lines")
        cls.project = os.path.join(cls.out, "flood.qgz")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_folder_remade_gives_the_same_project(self):
        os.rename(self.project, self.project + ".run")
        try:
            run(VADREL_MAP, "project", self.out, "--layers", self.layers)
            self.assertEqual(ET.tostring(qgs_xml(self.project)),
                             ET.tostring(qgs_xml(self.project + ".run")))
        finally:
            os.replace(self.project + ".run", self.project)

    @NEEDS_QGIS
    def test_it_opens_on_the_one_percent_flood_over_the_shaded_terrain(self):
        project = open_project(self.project)
        root = project.layerTreeRoot()
        groups = [child for child in root.children() if child.nodeType() == 0]
        self.assertEqual([g.name() for g in groups],
                         ["Model", "Max WS - 100yr (P002)", "PF 1 (P001)", "Flood - 500 yr (P003)",
                          "Chance of flooding", "Flood zones", "Floodplains"])
        lead = groups[1]
        self.assertTrue(lead.isVisible() and lead.isExpanded())
        for other in groups[2:6]:
            self.assertFalse(other.itemVisibilityChecked() or other.isExpanded(), other.name())
        self.assertEqual([l.name() for l in lead.findLayers()],
                         ["Water surface elevation: Max WS - 100yr (P002)",
                          "Depth (ft): Max WS - 100yr (P002)"])
        bottom = root.children()[-1]
        self.assertEqual(bottom.name(), "Shaded terrain")
        self.assertEqual(bottom.layer().renderer().type(), "singlebandgray")
        self.assertTrue(bottom.layer().isValid() and bottom.isVisible())
        lines = lead.findLayers()[0].layer()
        self.assertTrue(lines.isValid() and lines.labelsEnabled())
        settings = lines.labeling().settings()  # the expression lives as long as it
        self.assertEqual(settings.fieldName, '"elevation" || coalesce(\' \' || "unit", \'\')')
        expression = QgsExpression(settings.fieldName)
        labels = {f["elevation"]: expression.evaluate(self.context(lines, f))
                  for f in lines.getFeatures()}
        self.assertEqual(labels[700], "700 ft")
        sections = project.mapLayersByName("cross_sections")[0]
        self.assertTrue(sections.labelsEnabled())
        self.assertEqual(sections.labeling().settings().fieldName,
                         'coalesce("station_text", "station")')
        zones = project.mapLayersByName("Flood zones")[0]
        self.assertEqual([c.label() for c in zones.renderer().categories()],
                         ["1 % annual chance", "0.2 % annual chance"])

    @staticmethod
    def context(layer, feature):
        from qgis.core import QgsExpressionContext, QgsExpressionContextUtils
        context = QgsExpressionContext()
        context.appendScopes(QgsExpressionContextUtils.globalProjectLayerScopes(layer))
        context.setFeature(feature)
        return context

    @NEEDS_QGIS
    def test_every_sheet_exports_to_pdf(self):
        from qgis.core import (QgsLayoutExporter, QgsLayoutItemLabel, QgsLayoutItemLegend,
                               QgsLayoutItemMap, QgsLayoutItemPicture, QgsLayoutItemScaleBar)
        project = open_project(self.project)
        layouts = project.layoutManager().printLayouts()
        self.assertEqual([layout.name() for layout in layouts], self.SHEETS)
        for layout in layouts:
            with self.subTest(sheet=layout.name()):
                items = {item.id(): item for item in layout.items() if hasattr(item, "id")}
                for key, kind in (("map", QgsLayoutItemMap), ("legend", QgsLayoutItemLegend),
                                  ("scale bar", QgsLayoutItemScaleBar),
                                  ("north arrow", QgsLayoutItemPicture),
                                  ("title", QgsLayoutItemLabel),
                                  ("coordinate system", QgsLayoutItemLabel),
                                  ("source", QgsLayoutItemLabel)):
                    self.assertIsInstance(items.get(key), kind, key)
                shown = [l.name() for l in items["map"].layers()]
                self.assertEqual(shown[-1], "Shaded terrain")
                self.assertIn("cross_sections", shown)
                self.assertIs(items["scale bar"].linkedMap(), items["map"])
                self.assertIs(items["north arrow"].linkedMap(), items["map"])
                self.assertEqual(items["coordinate system"].text(),
                                 "Coordinate system: NAD83 / Pennsylvania South (ftUS)")
                self.assertEqual(items["source"].text(), "Flood maps by vadrel-map from "
                                 "river.sdf on the terrain model dem.tif")
                pdf = os.path.join(self.folder.name, layout.name() + ".pdf")
                exported = QgsLayoutExporter(layout).exportToPdf(
                    pdf, QgsLayoutExporter.PdfExportSettings())
                self.assertEqual(exported, QgsLayoutExporter.Success)
                self.look_at(pdf, layout.name())
        first = {i.id(): i for i in layouts[0].items() if hasattr(i, "id")}
        self.assertEqual(first["title"].text(),
                         "Flood depth, 1 % annual chance: Max WS - 100yr (P002)")
        self.assertEqual([l.name() for l in first["map"].layers()][:2],
                         ["Water surface elevation: Max WS - 100yr (P002)",
                          "Depth (ft): Max WS - 100yr (P002)"])

    def look_at(self, pdf, sheet):
        """The PDF is one landscape A4 page whose text QGIS wrote, and as a
        picture (pdftoppm) it holds the map: many colours, and the shaded
        terrain's greys."""
        if not shutil.which("pdftoppm"):
            self.skipTest("pdftoppm is not installed (Debian: poppler-utils)")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True)
        self.assertRegex(info.stdout, r"\nPages:\s+1\n")
        self.assertRegex(info.stdout, r"\nPage size:\s+84[12](\.\d+)? x 595(\.\d+)? pts")
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True,
                              check=True).stdout
        for words in (sheet, "Legend", "Coordinate system", "ft"):
            self.assertIn(words, text)
        picture = pdf[:-4]
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-singlefile", pdf, picture], check=True)
        image = gdal.Open(picture + ".png").ReadAsArray()
        self.assertEqual(image.shape[1:], (496, 702))
        colours = {tuple(p) for p in image.reshape(image.shape[0], -1).T[::7]}
        self.assertGreater(len(colours), 50, sheet)
        greys = [c for c in colours if c[0] == c[1] == c[2] and 60 < c[0] < 240]
        self.assertGreater(len(greys), 10, sheet)


class HostileNamesProjectTest(unittest.TestCase):
    """`vadrel-map project` on files named with markup, quotes, spaces and other
    scripts (opened by their names) and with bytes no XML document holds: a
    control character, Latin-1 that is not UTF-8 (left out, each with a warning
    that shows its name escaped). The project is well-formed XML by libxml2's
    parser (xmllint) and Python's."""

    KEPT = ["depth_A&B.tif", "depth_<x>.tif", 'depth_"q".tif', "depth_]]>.tif",
            "depth_it's.tif", "depth_two words.tif", "depth_été_水.tif"]
    LEFT_OUT = [b"depth_a\x01b.tif", b"depth_caf\xe9.tif", b"depth_tab\tx.tif"]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(suffix=" & <odd> 'folder'")
        cls.out = cls.folder.name
        depth = numpy.linspace(0, 2, 200, dtype="f4").reshape(10, 20)
        for name in cls.KEPT:
            write_grid(os.path.join(cls.out, name), depth, "m", "water depth: <\x01> & caf\xe9")
        source = os.path.join(cls.out, cls.KEPT[0]).encode()
        for name in cls.LEFT_OUT:
            shutil.copy(source, os.path.join(cls.out.encode(), name))
        cls.results = {name: run(VADREL_MAP, "project", cls.out, "--out", name)
                       for name in ("flood.qgs", "flood.qgz")}

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def qgs(self, name):
        path = os.path.join(self.out, name)
        if name.endswith(".qgz"):
            with zipfile.ZipFile(path) as archive:
                return archive.read(archive.namelist()[0])
        with open(path, "rb") as data:
            return data.read()

    def test_well_formed_with_the_kept_names(self):
        for name, result in self.results.items():
            document = self.qgs(name)
            if shutil.which("xmllint"):
                check = subprocess.run(["xmllint", "--noout", "-"], input=document,
                                       capture_output=True, check=False)
                self.assertEqual(check.returncode, 0, check.stderr)
            root = ET.fromstring(document)
            sources = sorted(e.text for e in root.iter("datasource"))
            self.assertEqual(sources, sorted("./" + kept for kept in self.KEPT), name)
            self.assertEqual(root.find("title").text, os.path.basename(self.out))
            self.assertEqual(result.stdout, f"{os.path.join(self.out, name)}: 7 layers\n")

    def test_left_out_names_are_warned_escaped(self):
        stderr = self.results["flood.qgs"].stderr
        for shown, problem in (("depth_a\\x01b.tif", "holds the control character \\x01"),
                               ("depth_caf\\xE9.tif", "is not UTF-8 text (the byte \\xE9)"),
                               ("depth_tab\\x09x.tif", "holds the control character \\x09")):
            self.assertIn(f"vadrel-map: warning: {self.out}/{shown}: its name {problem}, which a "
                          "QGIS project cannot name: it is left out of the project (rename it "
                          "to add it)\n", stderr)

    def test_folder_of_nothing_but_such_names_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(os.path.join(self.out, self.KEPT[0]),
                        os.path.join(folder.encode(), self.LEFT_OUT[0]))
            result = run(VADREL_MAP, "project", folder, status=1)
            self.assertIn(f"{folder}/flood.qgz: no flood output can be named in a project",
                          result.stderr)
            self.assertEqual(os.listdir(folder.encode()), [self.LEFT_OUT[0]])

    @NEEDS_QGIS
    def test_every_kept_layer_opens(self):
        project = open_project(os.path.join(self.out, "flood.qgz"))
        layers = list(project.mapLayers().values())
        self.assertEqual(len(layers), len(self.KEPT))
        for layer in layers:
            self.assertTrue(layer.isValid(), layer.source())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
