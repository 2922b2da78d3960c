#!/usr/bin/python3
"""Exports a print layout of a QGIS project, as QGIS's Export as PDF (or as image) does.

    scripts/export_sheet.py PROJECT.qgz SHEET OUTPUT.pdf
    scripts/export_sheet.py PROJECT.qgz SHEET OUTPUT.png [DPI]

Opens the project with PyQGIS (Debian's python3-qgis; run it with /usr/bin/python3,
no display needed: Qt's offscreen platform) and exports the layout named SHEET
(`vadrel-map` names a flood's sheet after its group, "Max WS - 100yr (P002)", and the
zones' "Flood zones") with QgsLayoutExporter: a PDF, or a PNG of the page at DPI dots
per inch (default 80). Used for the manual's picture of a sheet
(docs/vadrel-map-sheet.png).
"""

import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
from qgis.core import QgsApplication, QgsLayoutExporter, QgsProject
from qgis.PyQt.QtCore import QSize


def main(arguments):
    if len(arguments) not in (3, 4):
        sys.exit(__doc__.strip().split("\n\n")[1])
    project_path, sheet, output = arguments[:3]
    application = QgsApplication([], False)
    application.initQgis()
    project = QgsProject.instance()
    if not project.read(project_path):
        sys.exit(f"{project_path}: {project.error()}")
    layout = project.layoutManager().layoutByName(sheet)
    if layout is None:
        names = ", ".join(l.name() for l in project.layoutManager().printLayouts())
        sys.exit(f"{project_path}: no layout named {sheet!r} (it has {names or 'none'})")
    exporter = QgsLayoutExporter(layout)
    if output.endswith(".pdf"):
        result = exporter.exportToPdf(output, QgsLayoutExporter.PdfExportSettings())
    else:
        # A picture of the page (not a georeferenced map image), saved by Qt.
        dpi = float(arguments[3]) if len(arguments) == 4 else 80
        image = exporter.renderPageToImage(0, QSize(), dpi)
        result = QgsLayoutExporter.Success if image.save(output, "PNG") else None
    if result != QgsLayoutExporter.Success:
        sys.exit(f"{output}: cannot export the layout ({exporter.errorMessage()})")
    project.clear()
    application.exitQgis()


if __name__ == "__main__":
    main(sys.argv[1:])
