#!/usr/bin/python3
"""The plug-in's zip as QGIS's Plugin Manager takes it, and the plug-in loaded from it into a
fresh QGIS profile the way QGIS loads plug-ins.

    plugin_zip_test.py PLUGIN_ZIP PROJECT_VERSION VADREL_MAP

The zip: one top folder vadrel/ without byte code, the same bytes when built again, and a
metadata.txt with the keys the official plug-in repository requires, the project's version and
addresses that are either addresses or plain placeholders. Installed into a new profile's
python/plugins (as "Install from ZIP" unpacks it) and started with qgis.utils (loadPlugin,
startPlugin; startProcessingPlugin as qgis_process does), the provider appears in the
registry with one algorithm per command of VADREL_MAP (found on PATH, the setting's default),
and goes again when the plug-in is unloaded. Run with /usr/bin/python3 (python3-qgis).
"""

import configparser
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qgis_session  # noqa: E402

ZIP, VERSION, VADREL_MAP = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
PROFILE = os.path.join(qgis_session.HOME, "profiles", "fresh")
# The setting's default: vadrel-map on PATH.
os.environ["PATH"] = os.path.dirname(VADREL_MAP) + os.pathsep + os.environ.get("PATH", "")
qgis_session.start(profile=PROFILE)

import qgis.utils  # noqa: E402
from qgis.core import Qgis, QgsApplication  # noqa: E402

BUILD_ZIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "build_zip.py")
# What the official repository requires of metadata.txt.
REQUIRED = ["name", "qgisMinimumVersion", "description", "about", "version", "author", "email",
            "repository"]


def metadata():
    with zipfile.ZipFile(ZIP) as archive:
        text = archive.read("vadrel/metadata.txt").decode("utf-8")
    parser = configparser.ConfigParser()
    parser.read_file(io.StringIO(text))
    return parser["general"]


class ZipTest(unittest.TestCase):
    def test_layout_and_same_bytes_when_built_again(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = archive.namelist()
            self.assertIsNone(archive.testzip())
        self.assertEqual(names[0], "vadrel/")
        self.assertTrue(all(name.startswith("vadrel/") for name in names), names)
        self.assertFalse([n for n in names if "__pycache__" in n or n.endswith(".pyc")])
        for needed in ("__init__.py", "metadata.txt", "provider.py", metadata()["icon"]):
            self.assertIn("vadrel/" + needed, names)
        with tempfile.TemporaryDirectory() as folder:
            again = os.path.join(folder, "again.zip")
            subprocess.run(["/usr/bin/python3", "-B", BUILD_ZIP, "--version", VERSION, again], check=True)
            with open(ZIP, "rb") as a, open(again, "rb") as b:
                self.assertTrue(a.read() == b.read(), "the zip differs when built again")
            refused = subprocess.run(["/usr/bin/python3", "-B", BUILD_ZIP, "--version", "0.0.1",
                                      os.path.join(folder, "refused.zip")], capture_output=True, text=True)
            self.assertEqual(refused.returncode, 1)
            self.assertIn(f"version {VERSION}, the project's is 0.0.1", refused.stderr)
            self.assertEqual(os.listdir(folder), ["again.zip"])

    def test_metadata(self):
        general = metadata()
        for key in REQUIRED:
            self.assertTrue(general.get(key, "").strip(), key)
        self.assertEqual(general["version"], VERSION)
        self.assertEqual(general["name"], "Vadrel")
        self.assertEqual(general["hasProcessingProvider"], "yes")
        minimum = [int(part) for part in general["qgisMinimumVersion"].split(".")]
        self.assertLessEqual(minimum, [int(part) for part in Qgis.QGIS_VERSION.split("-")[0].split(".")][:2])
        # Addresses are real ones or plainly placeholders, never made-up addresses.
        for key in ("homepage", "tracker", "repository"):
            value = general[key]
            self.assertTrue(value.startswith("https://") or value.startswith("TO BE SET"), f"{key}={value}")


class FreshProfileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # What the Plugin Manager does: unpack the zip into the profile's plug-in folder,
        # which QGIS has on sys.path and among its plug-in paths.
        cls.home = os.path.join(QgsApplication.qgisSettingsDirPath(), "python", "plugins")
        os.makedirs(cls.home, exist_ok=True)
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(cls.home)
        sys.path.insert(0, cls.home)
        qgis.utils.plugin_paths = [cls.home]
        qgis.utils.updateAvailablePlugins()

    def provider(self):
        return QgsApplication.processingRegistry().providerById("vadrel")

    def test_started_as_qgis_starts_plugins(self):
        self.assertIn("vadrel", qgis.utils.available_plugins)
        self.assertEqual(qgis.utils.pluginMetadata("vadrel", "version"), VERSION)
        self.assertIsNone(self.provider())
        self.assertTrue(qgis.utils.loadPlugin("vadrel"))
        self.assertTrue(sys.modules["vadrel"].__file__.startswith(self.home))
        commands = [c["name"] for c in json.loads(subprocess.run(
            [VADREL_MAP, "--describe"], capture_output=True, check=True).stdout)["commands"]]
        for start in (qgis.utils.startPlugin, qgis.utils.startProcessingPlugin):
            self.assertTrue(start("vadrel"), start.__name__)
            provider = self.provider()
            self.assertIsNotNone(provider, start.__name__)
            self.assertEqual(provider.warningMessage(), "")
            self.assertEqual(sorted(a.name() for a in provider.algorithms()), sorted(commands))
            self.assertEqual(provider.versionInfo(), f"vadrel-map {VERSION}")
            self.assertTrue(qgis.utils.unloadPlugin("vadrel"))
            self.assertIsNone(self.provider())
            self.assertTrue(qgis.utils.loadPlugin("vadrel"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
