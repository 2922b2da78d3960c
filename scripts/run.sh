#!/usr/bin/env bash
# Sets up and builds, then runs the main job on the bundled sample: converts
# examples/river.sdf into build/sample/river.xml.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build

mkdir -p build/sample
echo "== Vadrel examples/river.sdf build/sample/river.xml"
VADREL_UI=console build/bin/Vadrel examples/river.sdf build/sample/river.xml
echo "== build/sample/river.xml (first lines)"
head -n 12 build/sample/river.xml | tr -d '\r'
