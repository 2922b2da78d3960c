#!/usr/bin/env bash
# Sets up and builds, then runs the main job on the bundled sample: converts
# examples/river.sdf into build/sample/river.xml, then runs the sample control
# file examples/jobs.xml on it (build/sample/wse.csv, build/sample/river.geojson),
# and writes the map layers of the sample into build/sample/river.gpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build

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
