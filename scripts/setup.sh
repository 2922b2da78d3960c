#!/usr/bin/env bash
# Installs what is missing on Debian 12 (quiet when nothing is), then
# configures and builds into the folder given as $1 (default: build).
#   scripts/setup.sh [BUILD_DIR] [--target NAME]... [CMAKE_ARGS...]
# --target builds only that target and what it needs (scripts/run.sh builds
# "programs": the three programs without their tests); other arguments are
# passed to CMake's configure step.
#
# The build runs one job per core (nproc; CMAKE_BUILD_PARALLEL_LEVEL sets
# another number) and shows its progress: Ninja's status line on a terminal,
# one line per step otherwise ("[12/431 8s] Building CXX object ..."), so a
# first build of several minutes is never silent, also in a CI log.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
shift || true
targets=()
configure=()
while (($#)); do
  if [ "$1" = --target ] && (($# >= 2)); then
    targets+=(--target "$2")
    shift 2
  else
    configure+=("$1")
    shift
  fi
done

# pandoc makes the manual pages (docs/man); GDAL is vadrel-map's (its tests run
# GDAL's tools and Python module; numpy makes the sample's terrain model), and
# SQLite, under GDAL, writes the GeoPackage's spatial indexes. vadrel-map draws
# its plots with cairo and pango in DejaVu Sans; its tests read the PDFs back
# with poppler's tools and draw the SVGs with librsvg.
scripts/install-packages.sh g++ cmake ninja-build pkg-config python3 libgtest-dev \
  libxml2-dev libxslt1-dev qt6-base-dev libgl-dev pandoc libgdal-dev libsqlite3-dev gdal-bin \
  python3-gdal python3-numpy libcairo2-dev libpango1.0-dev fonts-dejavu-core poppler-utils \
  librsvg2-bin

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "Configuring $build_dir"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
fi
# Ninja's own default (cores + 2) makes a small machine compete with itself.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export NINJA_STATUS=${NINJA_STATUS:-"[%f/%t %es] "}
echo "Building $build_dir ($jobs jobs)${targets[*]:+: ${targets[*]}}"
cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
