#!/usr/bin/env bash
# Installs what is missing on Debian 12 (quiet when nothing is), then
# configures and builds into the folder given as $1 (default: build).
# Extra arguments are passed to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
shift || true

# pandoc makes the manual pages (docs/man); GDAL is vadrel-map's (its tests run
# GDAL's tools and Python module; numpy makes the sample's terrain model).
scripts/install-packages.sh g++ cmake ninja-build pkg-config python3 libgtest-dev \
  libxml2-dev libxslt1-dev qt6-base-dev libgl-dev pandoc libgdal-dev gdal-bin python3-gdal python3-numpy

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
fi
cmake --build "$build_dir" -- --quiet
