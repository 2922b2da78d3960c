#!/usr/bin/python3
"""Draws the Processing dialog of the algorithm vadrel:inundation onto a PNG, offscreen.

    scripts/qgis_plugin_screenshot.py VADREL_MAP OUT.png

The dialog as the toolbox opens it (processing's AlgorithmDialog), made by the plug-in in
plugins/qgis from VADREL_MAP's --describe, filled in for the bundled sample: its export,
its terrain model loaded as a layer of the project (scripts/make_sample_dem.py), its map
layers, hazard classes, and the manual in the help panel. QGIS runs offscreen
(QT_QPA_PLATFORM=offscreen) with a profile and settings of its own in a temporary folder.
Run it with /usr/bin/python3 (python3-qgis, python3-gdal); scripts/qgis-plugin-screenshot.sh
builds first and writes docs/qgis-plugin-inundation.png.
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
VADREL_MAP, OUT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
WORK = tempfile.mkdtemp(prefix="vadrel-plugin-screenshot-")
os.environ["XDG_CONFIG_HOME"] = os.path.join(WORK, "config")
os.environ["XDG_RUNTIME_DIR"] = os.path.join(WORK, "runtime")
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)

from qgis.core import QgsApplication, QgsProject, QgsRasterLayer  # noqa: E402
from qgis.PyQt.QtCore import QCoreApplication  # noqa: E402

APP = QgsApplication([], True, os.path.join(WORK, "profile"))
APP.initQgis()
sys.path.append(os.path.join(QgsApplication.pkgDataPath(), "python", "plugins"))
sys.path.insert(0, os.path.join(ROOT, "plugins", "qgis"))
from processing.core.Processing import Processing  # noqa: E402

Processing.initialize()
from processing.core.ProcessingConfig import ProcessingConfig  # noqa: E402
from processing.gui.AlgorithmDialog import AlgorithmDialog  # noqa: E402
from vadrel.provider import PROGRAM, VadrelProvider  # noqa: E402


def main():
    provider = VadrelProvider(cache_folder=os.path.join(WORK, "cache"))
    QgsApplication.processingRegistry().addProvider(provider)
    ProcessingConfig.setSettingValue(PROGRAM, VADREL_MAP)
    provider.refreshAlgorithms()
    sample = os.path.join(WORK, "sample")
    os.makedirs(sample)
    layers, dem = os.path.join(sample, "river.gpkg"), os.path.join(sample, "dem.tif")
    export = os.path.join(sample, "river.sdf")
    shutil.copy(os.path.join(ROOT, "examples", "river.sdf"), export)
    subprocess.run([VADREL_MAP, "layers", export, layers, "-q"], check=True)
    subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "scripts", "make_sample_dem.py"), layers, dem],
                   check=True, capture_output=True)
    terrain = QgsRasterLayer(dem, "dem", "gdal")
    QgsProject.instance().addMapLayer(terrain)

    # The files named as a user in the sample's folder names them (no temporary paths).
    os.chdir(sample)
    algorithm = QgsApplication.processingRegistry().createAlgorithmById("vadrel:inundation")
    dialog = AlgorithmDialog(algorithm, parent=None)
    dialog.setParameters({"EXPORT": "river.sdf", "DEM": terrain.id(), "HAZARD": "aidr",
                          "LAYERS": "river.gpkg", "OUTDIR": "flood"})
    dialog.resize(1100, 760)
    dialog.show()
    for _ in range(20):
        QCoreApplication.processEvents()
    if not dialog.grab().save(OUT, "PNG"):
        sys.exit(f"{OUT}: cannot write the picture")
    dialog.close()
    print(OUT)


if __name__ == "__main__":
    try:
        main()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
