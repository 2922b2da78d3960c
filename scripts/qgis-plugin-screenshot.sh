#!/usr/bin/env bash
# Draws the Processing dialog of the QGIS plug-in's algorithm vadrel:inundation,
# filled in for the bundled sample, into docs/qgis-plugin-inundation.png:
# QGIS offscreen (no display needed), the plug-in from plugins/qgis, the
# vadrel-map of the build. Installs what is missing, builds into $1 (default:
# build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

scripts/install-packages.sh python3-qgis python3-gdal python3-numpy fonts-dejavu-core
scripts/setup.sh "$build_dir"
QT_QPA_PLATFORM=offscreen PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 scripts/qgis_plugin_screenshot.py \
  "$build_dir/bin/vadrel-map" docs/qgis-plugin-inundation.png
