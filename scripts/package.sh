#!/usr/bin/env bash
# Builds the Debian packages into a folder:
#   scripts/package.sh [OUTDIR]      (default: build-package/debs)
# vadrel, quillmere (the command lines, without Qt), vadrel-gui, quillmere-gui
# (their windows), libquillcore, libquillcore-dev, and vadrel-map when the
# mapping program is built. They come from a Release build of their own
# (build-package/), configured for /usr with Debian's hardening flags
# (dpkg-buildflags), without the tests; cpack -G DEB makes the packages and
# dpkg-shlibdeps their dependencies. lintian checks them when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-package/debs}
mkdir -p "$out"
out=$(cd "$out" && pwd)
build_dir=build-package

# dpkg-dev: dpkg-buildflags and dpkg-shlibdeps; file: CPack sorts the files
# it packages with it.
scripts/install-packages.sh dpkg-dev file

# Debian's flags for packages (stack protector, fortify, relro and now, PIE);
# CMake takes CPPFLAGS through the compiler flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
scripts/setup.sh "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DRIVER_BUILD_TESTS=OFF

rm -f "$out"/*.deb
(cd "$build_dir" && cpack -G DEB -B "$out/.cpack" >"$out/.cpack.log") || {
  cat "$out/.cpack.log" >&2
  exit 1
}
mv "$out"/.cpack/*.deb "$out"/
rm -rf "$out/.cpack" "$out/.cpack.log"
cd "$out"
ls -1 ./*.deb
if command -v lintian >/dev/null; then
  # Errors fail the build; the warnings left are listed in docs/install.md.
  lintian --fail-on error ./*.deb
fi
