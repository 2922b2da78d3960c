#!/usr/bin/env bash
# Sets up and builds the programs (not their tests: scripts/test.sh builds
# those in the same folder, on top), then runs the main job on the bundled
# sample: converts examples/river.sdf into build/sample/river.xml, then runs
# the sample control file examples/jobs.xml on it (build/sample/wse.csv,
# build/sample/river.geojson), writes the map layers of the sample into
# build/sample/river.gpkg, and last makes the sample's terrain model
# (build/sample/dem.tif, from the layers' ground lines) and maps the flood of
# every profile on it into build/sample/flood, with its map book
# (build/sample/flood/report.pdf); and it draws the sample's water-surface
# profiles and cross sections into build/sample/plots.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build --target programs

mkdir -p build/sample
echo "== Vadrel examples/river.sdf build/sample/river.xml"
VADREL_UI=console build/bin/Vadrel examples/river.sdf build/sample/river.xml
echo "== build/sample/river.xml (first lines)"
head -n 12 build/sample/river.xml | tr -d '\r'

echo "== Quillmere 0,examples/jobs.xml"
build/bin/Quillmere 0,examples/jobs.xml
for output in build/sample/wse.csv build/sample/river.geojson; do
  echo "== $output (first lines)"
  head -n 8 "$output" | tr -d '\r'
done

echo "== vadrel-map layers examples/river.sdf build/sample/river.gpkg"
build/bin/vadrel-map layers examples/river.sdf build/sample/river.gpkg --overwrite

echo "== the sample's terrain model: scripts/make_sample_dem.py build/sample/river.gpkg build/sample/dem.tif"
/usr/bin/python3 scripts/make_sample_dem.py build/sample/river.gpkg build/sample/dem.tif
echo "== vadrel-map inundation examples/river.sdf build/sample/dem.tif build/sample/flood --wse --report"
build/bin/vadrel-map inundation examples/river.sdf build/sample/dem.tif build/sample/flood --wse \
  --report
ls build/sample/flood

echo "== vadrel-map plots examples/river.sdf build/sample/plots"
build/bin/vadrel-map plots examples/river.sdf build/sample/plots --overwrite
