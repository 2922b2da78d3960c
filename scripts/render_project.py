#!/usr/bin/python3
"""Renders what a QGIS project shows when it is opened, into a PNG picture.

    scripts/render_project.py PROJECT.qgz PICTURE.png [WIDTH HEIGHT]

Opens the project with PyQGIS (Debian's python3-qgis; run it with /usr/bin/python3,
no display needed: Qt's offscreen platform), draws the layers ticked in its layer
list, top over bottom, at the project's first view, and writes the picture. Used for
the manuals' picture of a flood run's project (docs/vadrel-map-qgis.png).
"""

import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from qgis.core import (QgsApplication, QgsMapRendererParallelJob, QgsMapSettings, QgsProject)
from qgis.PyQt.QtCore import QSize
from qgis.PyQt.QtGui import QColor


def main(arguments):
    if len(arguments) not in (2, 4):
        sys.exit(__doc__.strip().split("\n\n")[1])
    project_path, picture = arguments[0], arguments[1]
    width, height = (int(arguments[2]), int(arguments[3])) if len(arguments) == 4 else (1000, 700)
    application = QgsApplication([], False)
    application.initQgis()
    project = QgsProject.instance()
    if not project.read(project_path):
        sys.exit(f"{project_path}: {project.error()}")
    layers = [node.layer() for node in project.layerTreeRoot().findLayers()
              if node.isVisible() and node.layer() is not None]
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(project.crs())
    settings.setOutputSize(QSize(width, height))
    settings.setBackgroundColor(QColor(255, 255, 255))
    extent = project.viewSettings().defaultViewExtent()
    if extent.isEmpty():
        extent = project.viewSettings().fullExtent()
    settings.setExtent(extent.buffered(extent.width() * 0.02))
    job = QgsMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    if not job.renderedImage().save(picture, "PNG"):
        sys.exit(f"{picture}: cannot write it")
    project.clear()
    application.exitQgis()


if __name__ == "__main__":
    main(sys.argv[1:])
