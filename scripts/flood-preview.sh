#!/usr/bin/env bash
# Makes docs/vadrel-map-flood.png and docs/vadrel-map-hazard.png: the depth and
# hazard previews that vadrel-map inundation draws of the 100-year flood of the
# bundled sample, on the terrain model that
# scripts/make_sample_dem.py makes from the sample's ground lines. Installs what is
# missing, builds into $1 (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

scripts/install-packages.sh python3-gdal python3-numpy
scripts/setup.sh "$build_dir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build_dir/bin/vadrel-map" layers examples/river.sdf "$work/river.gpkg" >/dev/null
/usr/bin/python3 scripts/make_sample_dem.py "$work/river.gpkg" "$work/dem.tif" >/dev/null
"$build_dir/bin/vadrel-map" inundation examples/river.sdf "$work/dem.tif" "$work/flood" \
  --profile 'Max WS - 100yr' --hazard >/dev/null
cp "$work/flood/preview_Max_WS_-_100yr.png" docs/vadrel-map-flood.png
cp "$work/flood/hazard_Max_WS_-_100yr.png" docs/vadrel-map-hazard.png
echo "docs/vadrel-map-flood.png docs/vadrel-map-hazard.png"
