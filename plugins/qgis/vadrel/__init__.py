"""The Vadrel plug-in: vadrel-map's commands as algorithms of QGIS's Processing toolbox."""


def classFactory(iface):  # noqa: N802 (the name QGIS calls)
    from .plugin import VadrelPlugin

    return VadrelPlugin(iface)
