#!/usr/bin/env bash
# Sets up and builds, then runs every test.
#   scripts/test.sh              the ordinary build (folder build)
#   scripts/test.sh --sanitize   a build with AddressSanitizer and
#                                UndefinedBehaviorSanitizer (folder build-sanitize);
#                                any sanitizer report fails the run
set -euo pipefail
cd "$(dirname "$0")/.."

# What the tests of the install and the packages use: mandoc and man-db check
# the manual pages, desktop-file-utils the desktop entries, make builds the
# example consumer with pkg-config; dpkg-dev, file and lintian make and check
# the Debian packages (the test that installs them runs as root only);
# snakemake runs the flood-maps workflow's test; python3-qgis opens
# vadrel-map's QGIS projects.
scripts/install-packages.sh mandoc man-db desktop-file-utils make dpkg-dev file lintian \
  snakemake python3-qgis
# The one-node Slurm cluster of the workflow's Slurm test (scripts/slurm-cluster.sh),
# installed without starting the machine's own munge, MariaDB and Slurm services.
scripts/install-packages.sh --no-start munge mariadb-server slurmctld slurmd slurmdbd \
  slurm-client

if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  scripts/setup.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVER_SANITIZE=ON
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
else
  build_dir=build
  scripts/setup.sh "$build_dir"
fi

export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
# The sanitizer round leaves out the tests labelled "tools" (texts, packaging, the
# workflow's Snakemake and Slurm runs, the QGIS plug-in): they exercise tools
# that are not instrumented, and the ordinary round runs them.
exclude=()
[ "$build_dir" = build-sanitize ] && exclude=(-LE tools)
ctest --output-on-failure --timeout 600 -j2 "${exclude[@]}"
