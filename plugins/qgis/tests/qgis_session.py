"""A QGIS session for the plug-in's tests: QgsApplication offscreen, Processing initialised.

    session = start(gui=False, profile=None)

Exits with status 77 (the test is then reported as skipped) where PyQGIS is not installed.
Run the tests with Debian's interpreter (/usr/bin/python3), which has python3-qgis.
"""

import atexit
import os
import shutil
import sys
import tempfile

# Everything QGIS writes (its settings, the profile, Processing's options) goes into a folder
# of this test, removed at its end, never into the user's own.
HOME = tempfile.mkdtemp(prefix="vadrel-qgis-test-")
atexit.register(shutil.rmtree, HOME, True)
os.environ["XDG_CONFIG_HOME"] = os.path.join(HOME, "config")
os.environ["XDG_RUNTIME_DIR"] = os.path.join(HOME, "runtime")
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

try:
    from qgis.core import QgsApplication
except ImportError:
    print("qgis.core is not installed (Debian: python3-qgis); skipped")
    sys.exit(77)

_APP = None


def start(gui=False, profile=None):
    """The one QgsApplication of this process, with Processing's providers loaded; its
    profile folder `profile`, else one of the test's own."""
    global _APP
    if _APP is not None:
        return _APP
    os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    profile = profile or os.path.join(HOME, "profile")
    os.makedirs(profile, exist_ok=True)
    _APP = QgsApplication([], gui, profile)
    _APP.initQgis()
    plugins = os.path.join(QgsApplication.pkgDataPath(), "python", "plugins")
    if plugins not in sys.path:
        sys.path.append(plugins)
    from processing.core.Processing import Processing

    Processing.initialize()
    return _APP


def add_provider(program, cache_folder):
    """The plug-in's provider from the source tree, running `program`."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
    if source not in sys.path:
        sys.path.insert(0, os.path.normpath(source))
    from processing.core.ProcessingConfig import ProcessingConfig
    from vadrel.provider import PROGRAM, VadrelProvider

    provider = VadrelProvider(cache_folder=cache_folder)
    QgsApplication.processingRegistry().addProvider(provider)
    ProcessingConfig.setSettingValue(PROGRAM, program)
    provider.refreshAlgorithms()
    assert not provider.warningMessage(), provider.warningMessage()
    return provider
