#!/usr/bin/python3
"""The Vadrel algorithms in Processing's windows, offscreen: the toolbox's dialog of each
algorithm with its manual in the help panel, a widget for every parameter in the dialog, the
batch dialog and the modeller, and a batch of two inundation runs from the batch dialog, each
the command line's run byte for byte.

    plugin_dialog_test.py VADREL_MAP SAMPLE_EXPORT MAKE_SAMPLE_DEM

Run with /usr/bin/python3 (python3-qgis); skipped without it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qgis_session  # noqa: E402

qgis_session.start(gui=True)

from processing.gui.AlgorithmDialog import AlgorithmDialog  # noqa: E402
from processing.gui.BatchAlgorithmDialog import BatchAlgorithmDialog  # noqa: E402
from processing.tools import dataobjects  # noqa: E402
from qgis.core import QgsApplication, QgsProject  # noqa: E402
from qgis.gui import QgsGui, QgsProcessingGui  # noqa: E402
from qgis.PyQt.QtWidgets import QTextBrowser  # noqa: E402

VADREL_MAP, SAMPLE, MAKE_DEM = (os.path.abspath(path) for path in sys.argv[1:4])
# The runs compared byte for byte carry the run's date in their manifest, to the
# minute: one fixed date for the plug-in's runs and the command line's alike.
os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
WORK = tempfile.mkdtemp(prefix="vadrel-plugin-dialog-")
PROVIDER = qgis_session.add_provider(VADREL_MAP, os.path.join(WORK, "cache"))


class DialogTest(unittest.TestCase):
    def test_each_algorithm_in_the_toolbox_dialog(self):
        registry = QgsGui.processingGuiRegistry()
        for algorithm in PROVIDER.algorithms():
            dialog = AlgorithmDialog(algorithm.create(), parent=None)
            try:
                # The help panel: the manual's section, its heading and first words.
                help_text = dialog.findChild(QTextBrowser, "textShortHelp").toPlainText()
                manual = QgsApplication.processingRegistry().algorithmById(algorithm.id())._command.manual
                opening = " ".join(manual.split("\n\n")[1].split()[:3])
                self.assertTrue(help_text.startswith(f"{algorithm.displayName()}\n{opening}"), help_text[:80])
                self.assertTrue(algorithm.helpUrl().startswith("file://"), algorithm.id())
                for parameter in algorithm.parameterDefinitions():
                    kinds = [QgsProcessingGui.Standard]
                    if not parameter.isDestination():
                        kinds += [QgsProcessingGui.Batch, QgsProcessingGui.Modeler]
                    for kind in kinds:
                        wrapper = registry.createParameterWidgetWrapper(parameter, kind)
                        self.assertIsNotNone(wrapper, f"{algorithm.id()} {parameter.name()} {kind}")
            finally:
                dialog.deleteLater()

    def test_values_through_the_dialog(self):
        # What a script passes comes back from the dialog's widgets as it was given, and
        # what the dialog gives for parameters left alone adds nothing to the command line.
        algorithm = QgsApplication.processingRegistry().createAlgorithmById("vadrel:inundation")
        dialog = AlgorithmDialog(algorithm, parent=None)
        values = {"EXPORT": SAMPLE, "DEM": os.path.join(WORK, "dem.tif"), "OUTDIR": "/data/flood",
                  "Z_FACTOR": 3.28084, "HAZARD": "uk", "PROFILE": ["PF 1"], "WSE": True,
                  "CHANCE": ["Q100", "1", "Q500", "0.2"]}
        dialog.setParameters(values)
        given = dialog.createProcessingParameters()
        for name, value in values.items():
            if name != "OUTDIR":
                self.assertEqual(given[name], value, name)
        context = dataobjects.createContext()
        words, _ = algorithm.command_line(given, context, None)
        self.assertEqual(words[2:], ["--profile=PF 1", "--z-factor=3.28084", "--wse", "--hazard=uk",
                                     "--chance=Q100=1", "--chance=Q500=0.2", "--", SAMPLE,
                                     os.path.join(WORK, "dem.tif"), given["OUTDIR"]])
        dialog.deleteLater()

    def test_a_batch_of_two_runs(self):
        layers, dem = os.path.join(WORK, "river.gpkg"), os.path.join(WORK, "dem.tif")
        subprocess.run([VADREL_MAP, "layers", SAMPLE, layers, "-q"], check=True)
        subprocess.run(["/usr/bin/python3", MAKE_DEM, layers, dem], check=True, capture_output=True)
        algorithm = QgsApplication.processingRegistry().createAlgorithmById("vadrel:inundation")
        dialog = BatchAlgorithmDialog(algorithm, parent=None)
        panel = dialog.mainWidget()
        panel.addRow()
        context = dataobjects.createContext()
        rows = [("PF_1", False), ("Flood___50", True)]
        for row, (profile, hazard) in enumerate(rows):
            values = {"EXPORT": SAMPLE, "DEM": dem, "PROFILE": [profile], "HAZARD": "aidr" if hazard else None}
            for name, value in values.items():
                panel.wrappers[row][panel.parameter_to_column[name]].setParameterValue(value, context)
            column = panel.parameter_to_column["OUTDIR"]
            os.makedirs(os.path.join(WORK, f"batch{row}"))
            panel.tblParameters.cellWidget(row + 1, column).setValue(os.path.join(WORK, f"batch{row}", "flood"))
        dialog.runAlgorithm()
        for row, (profile, hazard) in enumerate(rows):
            reference = os.path.join(WORK, f"cli{row}", "flood")
            os.makedirs(os.path.dirname(reference))
            options = ["--hazard", "aidr"] if hazard else []
            subprocess.run([VADREL_MAP, "inundation", SAMPLE, dem, reference, "--profile", profile, "-q"] + options,
                           check=True)
            made = os.path.join(WORK, f"batch{row}", "flood")
            self.assertEqual(sorted(os.listdir(made)), sorted(os.listdir(reference)))
            for name in os.listdir(reference):
                if name.endswith(".gpkg"):
                    continue  # GDAL's timestamps; compared in plugin_sample_test
                with open(os.path.join(made, name), "rb") as a, open(os.path.join(reference, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), f"row {row}: {name}")
        # Each run's layers in a group of its own.
        self.assertEqual([node.name() for node in QgsProject.instance().layerTreeRoot().children()],
                         ["flood", "flood"])
        dialog.deleteLater()


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]], verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
