#!/usr/bin/python3
"""The installed QGIS plug-in, loaded from a plug-in folder the way QGIS loads plug-ins.

    qgis_plugin_load.py PLUGINS_FOLDER PROFILE EXPORT OUTPUT.gpkg

Starts QGIS offscreen with the (new) profile folder PROFILE and Processing, loads and starts
the plug-in vadrel from PLUGINS_FOLDER with qgis.utils, and runs vadrel:layers on EXPORT
into OUTPUT.gpkg through it, with the vadrel-map on PATH. Exits 1 with the reason when any
step fails, 77 where PyQGIS is missing. Run with /usr/bin/python3, with XDG_CONFIG_HOME
pointing at a folder of the caller's (QGIS writes its settings there).
"""

import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from qgis.core import QgsApplication
except ImportError:
    print("qgis.core is not installed (Debian: python3-qgis); skipped")
    sys.exit(77)

plugins, profile, export, output = (os.path.abspath(path) for path in sys.argv[1:5])
os.makedirs(profile, exist_ok=True)
app = QgsApplication([], False, profile)
app.initQgis()
sys.path.append(os.path.join(QgsApplication.pkgDataPath(), "python", "plugins"))
from processing.core.Processing import Processing  # noqa: E402

Processing.initialize()
import processing  # noqa: E402
import qgis.utils  # noqa: E402

sys.path.insert(0, plugins)
qgis.utils.plugin_paths = [plugins]
qgis.utils.updateAvailablePlugins()
if not (qgis.utils.loadPlugin("vadrel") and qgis.utils.startPlugin("vadrel")):
    sys.exit(f"the plug-in vadrel in {plugins} did not start")
if sys.modules["vadrel"].__file__ != os.path.join(plugins, "vadrel", "__init__.py"):
    sys.exit(f"vadrel was loaded from {sys.modules['vadrel'].__file__}, not from {plugins}")
provider = QgsApplication.processingRegistry().providerById("vadrel")
if provider is None or provider.warningMessage():
    sys.exit(f"no provider vadrel: {provider and provider.warningMessage()}")
results = processing.run("vadrel:layers", {"EXPORT": export, "OUTPUT": output})
if not os.path.getsize(results["OUTPUT"]):
    sys.exit(f"{output} is empty")
