"""The Processing provider "Vadrel" (id vadrel): one algorithm per command of vadrel-map.

Its settings sit in Processing's options (Providers, Vadrel): whether it is active, and the
program to run (empty: vadrel-map on PATH). The algorithms are made from the program's
`--describe`, read once per program file (description.py); when the program cannot be found
or read, the provider has no algorithms and says why in its warning and QGIS's log.
"""

import os

from qgis.core import Qgis, QgsMessageLog, QgsProcessingProvider
from qgis.PyQt.QtGui import QIcon

from processing.core.ProcessingConfig import ProcessingConfig, Setting

from . import manual
from .algorithm import VadrelAlgorithm
from .description import DescriptionCache, DescriptionError, default_cache_folder, find_program

ACTIVE = "VADREL_ACTIVE"
PROGRAM = "VADREL_MAP_PROGRAM"
ICON = os.path.join(os.path.dirname(__file__), "icon.svg")


class VadrelProvider(QgsProcessingProvider):
    def __init__(self, cache_folder=None):
        super().__init__()
        self._cache_folder = cache_folder
        self._cache = None
        self._warning = ""
        self._version = ""

    def id(self):
        return "vadrel"

    def name(self):
        return "Vadrel"

    def longName(self):  # noqa: N802
        return f"Vadrel (vadrel-map {self._version})" if self._version else "Vadrel"

    def icon(self):
        return QIcon(ICON)

    def svgIconPath(self):  # noqa: N802
        return ICON

    def versionInfo(self):  # noqa: N802
        return f"vadrel-map {self._version}" if self._version else ""

    def warningMessage(self):  # noqa: N802
        return self._warning

    # --- Settings, in Processing's options.

    def load(self):
        ProcessingConfig.settingIcons[self.name()] = self.icon()
        ProcessingConfig.addSetting(
            Setting(self.name(), ACTIVE, "Activate", True)
        )
        ProcessingConfig.addSetting(
            Setting(
                self.name(),
                PROGRAM,
                "vadrel-map program (empty: vadrel-map on PATH)",
                "",
                valuetype=Setting.FILE,
            )
        )
        ProcessingConfig.readSettings()
        self.refreshAlgorithms()
        return True

    def unload(self):
        ProcessingConfig.removeSetting(ACTIVE)
        ProcessingConfig.removeSetting(PROGRAM)

    def isActive(self):  # noqa: N802
        return bool(ProcessingConfig.getSetting(ACTIVE))

    def setActive(self, active):  # noqa: N802
        ProcessingConfig.setSettingValue(ACTIVE, active)

    # --- The algorithms.

    def loadAlgorithms(self):  # noqa: N802
        if self._cache is None:
            folder = self._cache_folder or default_cache_folder()
            self._cache = DescriptionCache(folder)
        self._warning, self._version = "", ""
        try:
            program = find_program(ProcessingConfig.getSetting(PROGRAM) or "")
            description = self._cache.load(program)
        except (DescriptionError, OSError) as error:
            self._warning = str(error)
            QgsMessageLog.logMessage(self._warning, "Processing", Qgis.Warning)
            return
        self._version = description.version
        help_folder = self._write_help(description)
        for command in description.commands:
            self.addAlgorithm(VadrelAlgorithm(description, command, help_folder))

    def _write_help(self, description):
        """Each command's manual as an HTML page (the dialog's Help button opens it)."""
        folder = os.path.join(self._cache.folder, f"help-{description.version}")
        try:
            os.makedirs(folder, exist_ok=True)
            for command in description.commands:
                page = (
                    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                    f"<title>vadrel-map {command.name}</title></head><body>\n"
                    f"{manual.to_html(command.manual)}\n</body></html>\n"
                )
                path = os.path.join(folder, f"{command.name}.html")
                with open(path + ".part", "w", encoding="utf-8") as stream:
                    stream.write(page)
                os.replace(path + ".part", path)
        except OSError:
            return None
        return folder
