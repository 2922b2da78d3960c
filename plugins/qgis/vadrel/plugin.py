"""The plug-in object QGIS starts: it adds the Processing provider and removes it again."""

from qgis.core import QgsApplication


class VadrelPlugin:
    """Started by QGIS (initGui) or by qgis_process (initProcessing); either adds the provider once."""

    def __init__(self, iface):
        self.iface = iface
        self.provider = None

    def initProcessing(self):  # noqa: N802
        if self.provider is None:
            from .provider import VadrelProvider

            self.provider = VadrelProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
