#!/usr/bin/python3
"""The Vadrel algorithms on the bundled sample, through processing.run, held against the
command line.

    plugin_sample_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

Each algorithm's files are the command's own, byte for byte, run with the same options into
another folder of the same name (GeoPackages compared by their SQL content with GDAL's
timestamps masked, as two runs of the command differ only there); what it prints is the
command's. Its outputs are in the project afterwards: an inundation run as its flood.qgz's
layer tree in a group, with that project's styles; a GeoPackage's layers with the styles it
stores. A cancelled run leaves no output and no scratch, and an earlier run's folder as it
was; a failure is reported in the program's words; a model chains layers, inundation and
compare, loading only its own output. Run with /usr/bin/python3 (python3-qgis, python3-gdal).
"""

import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qgis_session  # noqa: E402

qgis_session.start()

import processing  # noqa: E402
from qgis.core import (  # noqa: E402
    QgsApplication,
    QgsLayerTree,
    QgsMapLayerStyle,
    QgsProcessingException,
    QgsProcessingFeedback,
    QgsProcessingModelAlgorithm,
    QgsProcessingModelChildAlgorithm,
    QgsProcessingModelChildParameterSource,
    QgsProcessingModelOutput,
    QgsProcessingModelParameter,
    QgsProcessingParameterFile,
    QgsProcessingParameterRasterLayer,
    QgsProject,
)

VADREL_MAP, SAMPLE, MAKE_DEM = (os.path.abspath(path) for path in sys.argv[1:4])
# The runs compared byte for byte carry the run's date in their manifest, to the
# minute: one fixed date for the plug-in's runs and the command line's alike.
os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
WORK = tempfile.mkdtemp(prefix="vadrel-plugin-sample-")
PROVIDER = qgis_session.add_provider(VADREL_MAP, os.path.join(WORK, "cache"))
TIMESTAMP = re.compile(r"'[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z'")


def command(*words, status=0):
    result = subprocess.run([VADREL_MAP, *words], capture_output=True, text=True, check=False)
    assert result.returncode == status, f"{words}: {result.returncode} {result.stderr}"
    return result


def gpkg_content(path):
    """A GeoPackage's SQL, GDAL's timestamps (last_change, ...) masked."""
    with sqlite3.connect(path) as connection:
        return [TIMESTAMP.sub("'TIME'", line) for line in connection.iterdump()]


def digest(folder):
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as stream:
            found[name] = hashlib.sha256(stream.read()).hexdigest()
    return found


class Feedback(QgsProcessingFeedback):
    """Keeps what a run reports; cancels at the first progress line when asked to."""

    def __init__(self, cancel=False):
        super().__init__()
        self.errors, self.warnings, self.infos, self.progress = [], [], [], []
        self._cancel = cancel

    def setProgress(self, value):  # noqa: N802
        self.progress.append(value)
        if self._cancel:
            self.cancel()

    def reportError(self, text, fatal=False):  # noqa: N802
        self.errors.append(text)

    def pushWarning(self, text):  # noqa: N802
        self.warnings.append(text)

    def pushInfo(self, text):  # noqa: N802
        self.infos.append(text)


def tree(node):
    """A layer tree as (name, visible, children or the layer's source) lines."""
    lines = []
    for child in node.children():
        if QgsLayerTree.isGroup(child):
            lines.append((child.name(), child.itemVisibilityChecked(), tree(child)))
        else:
            lines.append((child.name(), child.itemVisibilityChecked(), child.layer().source()))
    return lines


def style(layer):
    saved = QgsMapLayerStyle()
    saved.readFromLayer(layer)
    return saved.xmlData()


class SampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.layers = os.path.join(WORK, "river.gpkg")
        cls.dem = os.path.join(WORK, "dem.tif")
        command("layers", SAMPLE, cls.layers, "-q")
        subprocess.run(["/usr/bin/python3", MAKE_DEM, cls.layers, cls.dem], check=True,
                       capture_output=True)
        for folder in ("cli", "plugin"):
            os.makedirs(os.path.join(WORK, folder))

    def setUp(self):
        QgsProject.instance().clear()

    def path(self, *parts):
        return os.path.join(WORK, *parts)

    def assertSameFiles(self, cli, plugin):
        self.assertEqual(sorted(os.listdir(cli)), sorted(os.listdir(plugin)))
        for name in sorted(os.listdir(cli)):
            a, b = os.path.join(cli, name), os.path.join(plugin, name)
            if name.endswith(".gpkg"):
                self.assertEqual(gpkg_content(a), gpkg_content(b), name)
            else:
                with open(a, "rb") as first, open(b, "rb") as second:
                    self.assertTrue(first.read() == second.read(), f"{name} differs from the command's")

    def test_inundation_as_the_command_line(self):
        expected = command("inundation", SAMPLE, self.dem, self.path("cli", "flood"), "--hazard",
                           "aidr", "--wse", "--pac", "--layers", self.layers, "-co", "LEVEL=6")
        feedback = Feedback()
        results = processing.run("vadrel:inundation", {
            "EXPORT": SAMPLE, "DEM": self.dem, "OUTDIR": self.path("plugin", "flood"),
            "HAZARD": "aidr", "WSE": True, "PAC": True, "LAYERS": self.layers,
            "CO": ["LEVEL", "6"], "Z_FACTOR": 1}, feedback=feedback)
        cli, plugin = self.path("cli", "flood"), self.path("plugin", "flood")
        self.assertSameFiles(cli, plugin)
        self.assertEqual(results["STDOUT"], expected.stdout)
        self.assertEqual(feedback.warnings + feedback.errors, [])
        self.assertEqual(feedback.progress[-1], 100.0)
        stems = ["PF_1", "Max_WS_-_100yr", "Flood_-_500_yr"]
        self.assertEqual(results["OUTDIR_DEPTH"], [os.path.join(plugin, f"depth_{s}.tif") for s in stems])
        self.assertEqual(results["OUTDIR_HAZARD"], [os.path.join(plugin, f"hazard_{s}.tif") for s in stems])
        for name, product in (("floodplain.gpkg", "FLOODPLAIN"), ("summary.csv", "SUMMARY"),
                              ("flood.qgz", "PROJECT"), ("pac.tif", "ANNUAL_CHANCE"),
                              ("pct30.tif", "THIRTY_YEAR_CHANCE"), ("hillshade.tif", "HILLSHADE")):
            self.assertEqual(results["OUTDIR_" + product], os.path.join(plugin, name))
        # Every file of the run is one of the products the command declares (the previews
        # aside): a new output without its product would be missed by models.
        algorithm = QgsApplication.processingRegistry().algorithmById("vadrel:inundation")
        patterns = [p["file"] for _, _, p in algorithm.product_outputs()]
        from vadrel.outputs import matches, read_manifest

        for name in read_manifest(plugin):
            if not name.endswith(".png"):
                self.assertTrue(any(matches(p, name) for p in patterns), name)

        # In the project: the run's layer tree in a group named after the folder, styled as
        # its flood.qgz styles it.
        group = QgsProject.instance().layerTreeRoot().children()[0]
        self.assertEqual(group.name(), "flood")
        source = QgsProject()
        self.assertTrue(source.read(os.path.join(plugin, "flood.qgz")))
        self.assertEqual(tree(group), tree(source.layerTreeRoot()))
        loaded = {layer.source(): layer for layer in QgsProject.instance().mapLayers().values()}
        self.assertEqual(len(loaded), len(source.mapLayers()))
        for layer in source.mapLayers().values():
            self.assertEqual(style(loaded[layer.source()]), style(layer), layer.name())

    def test_layers_as_the_command_line(self):
        expected = command("layers", SAMPLE, self.path("cli", "river.gpkg"))
        results = processing.run("vadrel:layers", {
            "EXPORT": SAMPLE, "OUTPUT": self.path("plugin", "river.gpkg"), "FORMAT": "GPKG"})
        self.assertEqual(gpkg_content(self.path("cli", "river.gpkg")),
                         gpkg_content(self.path("plugin", "river.gpkg")))
        self.assertEqual((results["OUTPUT"], results["STDOUT"]),
                         (self.path("plugin", "river.gpkg"), expected.stdout))
        # Every layer, points over lines over polygons, in the style the GeoPackage stores.
        group = QgsProject.instance().layerTreeRoot().findGroup("river")
        layers = [node.layer() for node in group.findLayers()]
        self.assertEqual(len(layers), 18)
        kinds = [layer.geometryType() for layer in layers]
        self.assertEqual(kinds, sorted(kinds))
        with sqlite3.connect(self.path("plugin", "river.gpkg")) as connection:
            stored = dict(connection.execute("SELECT f_table_name, styleQML FROM layer_styles"))
        self.assertGreater(len(stored), 10)
        for layer in layers:
            if layer.name() in stored:
                renderer = re.search(r'<renderer-v2 [^>]*type="([^"]+)"', stored[layer.name()]).group(1)
                self.assertEqual(layer.renderer().type(), renderer, layer.name())

    def test_compare_with_a_layer_of_the_project(self):
        flood = self.path("cli", "reference")
        command("inundation", SAMPLE, self.dem, flood, "-q", "--no-preview")
        floodplain = os.path.join(flood, "floodplain.gpkg")
        depth = os.path.join(flood, "depth_Flood_-_500_yr.tif")
        expected = command("compare", floodplain, depth, "--profile", "Max_WS___1", "--csv",
                           "--out", self.path("cli", "agreement.tif"))
        from qgis.core import QgsVectorLayer

        layer = QgsVectorLayer(floodplain + "|layername=floodplain", "floodplain", "ogr")
        QgsProject.instance().addMapLayer(layer)
        results = processing.run("vadrel:compare", {
            "A": layer.id(), "B": depth, "PROFILE": "Max_WS___1", "CSV": True,
            "OUT": self.path("plugin", "agreement.tif")})
        self.assertEqual(results["STDOUT"], expected.stdout)
        with open(self.path("cli", "agreement.tif"), "rb") as a, open(results["OUT"], "rb") as b:
            self.assertTrue(a.read() == b.read())
        top = QgsProject.instance().layerTreeRoot().children()[0]
        self.assertEqual((top.name(), top.layer().source()), ("agreement", results["OUT"]))
        # The agreement grid's classes come with it (its colour table).
        self.assertEqual(top.layer().renderer().type(), "paletted")

    def test_project_as_the_command_line(self):
        source = self.path("cli", "for-project")
        command("inundation", SAMPLE, self.dem, source, "-q", "--no-preview")
        for side in ("cli", "plugin"):
            shutil.copytree(source, self.path(side, "again", "flood"))
        command("project", self.path("cli", "again", "flood"), "--out", "again.qgz", "--layers",
                self.layers)
        results = processing.run("vadrel:project", {
            "DIR": self.path("plugin", "again", "flood"), "OUT": "again.qgz", "LAYERS": self.layers})
        self.assertSameFiles(self.path("cli", "again", "flood"), self.path("plugin", "again", "flood"))
        self.assertEqual(results["DIR_PROJECT"], self.path("plugin", "again", "flood", "again.qgz"))
        group = QgsProject.instance().layerTreeRoot().children()[0]
        self.assertEqual([child.name() for child in group.children()][:2],
                         ["Model", "Flood - 500 yr (P003)"])

    def test_cancelled_runs_leave_nothing(self):
        # A new folder: none is left, and nothing beside it (scratch).
        before = sorted(os.listdir(self.path("plugin")))
        with self.assertRaises(QgsProcessingException) as caught:
            processing.run("vadrel:inundation", {
                "EXPORT": SAMPLE, "DEM": self.dem, "OUTDIR": self.path("plugin", "cancelled")},
                feedback=Feedback(cancel=True))
        self.assertEqual(sorted(os.listdir(self.path("plugin"))), before)
        self.assertTrue(str(caught.exception).startswith(
            "Cancelled: vadrel-map stopped and left the outputs as they were before the run"),
            str(caught.exception))
        # An earlier run's folder: as it was, though the run would have replaced and removed
        # files (--overwrite --no-preview).
        earlier = self.path("plugin", "earlier")
        command("inundation", SAMPLE, self.dem, earlier, "-q")
        kept = digest(earlier)
        with self.assertRaises(QgsProcessingException):
            processing.run("vadrel:inundation", {
                "EXPORT": SAMPLE, "DEM": self.dem, "OUTDIR": earlier, "OVERWRITE": True,
                "NO_PREVIEW": True}, feedback=Feedback(cancel=True))
        self.assertEqual(digest(earlier), kept)
        self.assertEqual(QgsProject.instance().count(), 0)

    def test_failures_in_the_programs_words(self):
        cases = [
            ({"EXPORT": self.path("missing.sdf")}, [], 1),
            ({"CHANCE": ["Q100", "1"]}, ["--chance", "Q100=1"], 2),
        ]
        for values, options, status in cases:
            parameters = {"EXPORT": SAMPLE, "DEM": self.dem, "OUTDIR": self.path("plugin", "failed")}
            parameters.update(values)
            argv = ["inundation", parameters["EXPORT"], self.dem, self.path("cli", "failed")] + options
            expected = command(*argv, status=status).stderr.strip().splitlines()[0]
            with self.assertRaises(QgsProcessingException) as caught:
                processing.run("vadrel:inundation", parameters)
            self.assertEqual(str(caught.exception).splitlines()[0],
                             expected.replace(self.path("cli", "failed"), self.path("plugin", "failed")))
            self.assertFalse(os.path.exists(self.path("plugin", "failed")))

    def test_a_model_of_layers_inundation_and_compare(self):
        model = QgsProcessingModelAlgorithm("flood study", "tests")
        for parameter in (QgsProcessingParameterFile("EXPORT", "export"),
                          QgsProcessingParameterRasterLayer("TERRAIN", "terrain")):
            model.addModelParameter(parameter, QgsProcessingModelParameter(parameter.name()))

        def child(algorithm, name, sources, values=None):
            step = QgsProcessingModelChildAlgorithm(algorithm)
            step.setChildId(name)
            for key, value in sources.items():
                step.addParameterSources(key, [value])
            for key, value in (values or {}).items():
                step.addParameterSources(key, [QgsProcessingModelChildParameterSource.fromStaticValue(value)])
            return step

        model_value = QgsProcessingModelChildParameterSource.fromModelParameter
        output_of = QgsProcessingModelChildParameterSource.fromChildOutput
        model.addChildAlgorithm(child("vadrel:layers", "layers", {"EXPORT": model_value("EXPORT")}))
        model.addChildAlgorithm(child("vadrel:inundation", "inundation", {
            "EXPORT": model_value("EXPORT"), "DEM": model_value("TERRAIN"),
            "LAYERS": output_of("layers", "OUTPUT")}, {"NO_PREVIEW": True}))
        comparison = child("vadrel:compare", "compare", {
            "A": output_of("inundation", "OUTDIR_FLOODPLAIN"), "B": output_of("inundation", "OUTDIR_FLOODPLAIN")},
            {"PROFILE_A": "Max_WS___1", "PROFILE_B": "Flood___50", "RESOLUTION": 10, "CSV": True})
        output = QgsProcessingModelOutput("agreement", "agreement")
        output.setChildOutputName("OUT")
        output.setChildId("compare")
        comparison.setModelOutputs({"agreement": output})
        model.addChildAlgorithm(comparison)
        self.assertEqual(model.validate()[0], True, model.validate()[1])

        results = processing.run(model, {"EXPORT": SAMPLE, "TERRAIN": self.dem,
                                         "compare:agreement": self.path("plugin", "model.tif")})
        reference = self.path("cli", "model")
        command("inundation", SAMPLE, self.dem, reference, "-q", "--no-preview", "--layers", self.layers)
        floodplain = os.path.join(reference, "floodplain.gpkg")
        command("compare", floodplain, floodplain, "--profile-a", "Max_WS___1", "--profile-b",
                "Flood___50", "--resolution", "10", "--csv", "--out", self.path("cli", "model.tif"))
        with open(self.path("cli", "model.tif"), "rb") as a, open(results["compare:agreement"], "rb") as b:
            self.assertTrue(a.read() == b.read())
        # Only the model's own output is loaded, not its intermediate steps.
        self.assertEqual([layer.source() for layer in QgsProject.instance().mapLayers().values()],
                         [self.path("plugin", "model.tif")])


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
