#!/usr/bin/env bash
# cmake --install into a folder of its own (a prefix the build was not
# configured for), then the install used as a user uses it, from another
# folder: every file in its place, the programs on the sample (the same bytes
# as the build tree's programs write), the window module found from the
# installed program, the Python module, and the example consumer built
# against the installed quillcore with CMake and with pkg-config.
#
# Usage: staged_install_test.sh BUILD_DIR SOURCE_DIR LIBDIR SANITIZE(0|1)
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
libdir=$3
sanitize=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# --- Every file in its place.
expected=(
    bin/Vadrel bin/vadrel bin/Quillmere bin/quillmere
    "$libdir/libquillcore.so.1" "$libdir/libquillcore.so"
    include/quillcore/QuillCore.h include/quillcore/quillcore_c.h
    include/quillcore/UserInterface.h include/quillcore/XmlDocument.h
    include/quillcore/FileExists.h include/quillcore/quillcore_export.h
    "$libdir/pkgconfig/quillcore.pc"
    "$libdir/cmake/QuillCore/QuillCoreConfig.cmake"
    "$libdir/cmake/QuillCore/QuillCoreConfigVersion.cmake"
    "$libdir/cmake/QuillCore/QuillCoreTargets.cmake"
    lib/python3/dist-packages/quillmere/__init__.py
    share/bash-completion/completions/vadrel share/bash-completion/completions/Vadrel
    share/bash-completion/completions/quillmere share/bash-completion/completions/Quillmere
    share/doc/vadrel/examples/river.sdf share/doc/vadrel/copyright
    share/doc/quillmere/examples/jobs.xml share/doc/quillmere/examples/wse.xsl
    share/doc/quillmere/examples/river-geojson.xsl share/doc/quillmere/copyright
    share/doc/libquillcore/copyright share/doc/libquillcore-dev/copyright
    share/doc/libquillcore-dev/examples/quillcore-consumer/CMakeLists.txt
    share/doc/libquillcore-dev/examples/quillcore-consumer/Makefile
)
gui=0
if [ -f "$build/$libdir/libvadrel_gui.so" ]; then
    gui=1
    expected+=(
        "$libdir/vadrel/libvadrel_gui.so" "$libdir/quillmere/libquillmere_gui.so"
        share/quillmere/XSLTCTRL.XML
        share/applications/vadrel.desktop share/applications/quillmere.desktop
        share/icons/hicolor/scalable/apps/vadrel.svg share/icons/hicolor/48x48/apps/vadrel.png
        share/icons/hicolor/scalable/apps/quillmere.svg
        share/icons/hicolor/48x48/apps/quillmere.png
    )
fi
if [ -f "$build/packaging/man/vadrel.1.gz" ]; then
    expected+=(
        share/man/man1/vadrel.1.gz share/man/man1/Vadrel.1.gz share/man/man1/quillmere.1.gz
        share/man/man1/Quillmere.1.gz share/man/man5/quillmere-control.5.gz
    )
fi
plugin_zip=("$build"/plugins/qgis/vadrel-*.zip)
if [ -x "$build/bin/vadrel-map" ]; then
    expected+=(bin/vadrel-map share/bash-completion/completions/vadrel-map
        share/qgis/python/plugins/vadrel/__init__.py share/qgis/python/plugins/vadrel/metadata.txt
        share/doc/qgis-plugin-vadrel/copyright)
fi
for file in "${expected[@]}"; do
    [ -e "$prefix/$file" ] || fail "cmake --install did not install $file"
done
# Debian's changelog comes only with the packages.
[ ! -e "$prefix/share/doc/vadrel/changelog.Debian.gz" ] || fail "changelog.Debian.gz installed"

# --- The installed programs on the sample, from another folder: the same
# bytes as the build tree's programs write.
mkdir "$work/run" "$work/reference"
cp "$prefix"/share/doc/vadrel/examples/* "$prefix"/share/doc/quillmere/examples/* "$work/run"
cp "$prefix"/share/doc/vadrel/examples/* "$prefix"/share/doc/quillmere/examples/* \
    "$work/reference"
export VADREL_UI=console QUILLMERE_UI=console
(cd "$work/reference" && "$build/bin/Vadrel" river.sdf >/dev/null &&
    "$build/bin/Quillmere" 0,jobs.xml)
cd "$work/run"
[ "$("$prefix/bin/vadrel" river.sdf)" = "Successfully convert RAS ASCII file to XML file!" ] ||
    fail "vadrel river.sdf"
"$prefix/bin/quillmere" 0,jobs.xml || fail "quillmere 0,jobs.xml"
for output in river.xml wse.csv river.geojson; do
    cmp "$output" "$work/reference/$output" || fail "$output differs from the build tree's"
done
[ "$("$prefix/bin/vadrel" --version)" = "$("$build/bin/Vadrel" --version)" ] ||
    fail "vadrel --version"
[ "$("$prefix/bin/quillmere" --version)" = "$("$build/bin/Quillmere" --version)" ] ||
    fail "quillmere --version"
if [ -x "$build/bin/vadrel-map" ]; then
    [ "$("$prefix/bin/vadrel-map" --version)" = "$("$build/bin/vadrel-map" --version)" ] ||
        fail "vadrel-map --version"
fi

# --- The QGIS plug-in: the same files as its zip, loaded from the installed
# plug-in folder the way QGIS loads plug-ins, running the installed vadrel-map
# (skipped where PyQGIS is missing).
if [ -x "$build/bin/vadrel-map" ]; then
    /usr/bin/python3 -B - "$prefix/share/qgis/python/plugins" "${plugin_zip[0]}" <<'PYTHON' ||
import os, sys, zipfile
plugins, archive = sys.argv[1:3]
with zipfile.ZipFile(archive) as zipped:
    packed = {n: zipped.read(n) for n in zipped.namelist() if not n.endswith("/")}
installed = {}
for top, _, files in os.walk(os.path.join(plugins, "vadrel")):
    for name in files:
        path = os.path.join(top, name)
        with open(path, "rb") as stream:
            installed[os.path.relpath(path, plugins)] = stream.read()
assert installed == packed, sorted(set(installed) ^ set(packed)) or "the contents differ"
PYTHON
        fail "the installed plug-in differs from its zip $(basename "${plugin_zip[0]}")"
    mkdir -m 700 "$work/qgis"
    status=0
    PATH=$prefix/bin:$PATH XDG_CONFIG_HOME=$work/qgis/config XDG_RUNTIME_DIR=$work/qgis \
        QT_QPA_PLATFORM=offscreen /usr/bin/python3 -B "$source/packaging/tests/qgis_plugin_load.py" \
        "$prefix/share/qgis/python/plugins" "$work/qgis/profile" river.sdf plugin.gpkg \
        >"$work/qgis.log" 2>&1 || status=$?
    [ "$status" = 0 ] || [ "$status" = 77 ] || fail "QGIS with the installed plug-in: $(cat "$work/qgis.log")"
fi

# --- The window module, found from the installed program: a command-line run
# with the Qt user interface loads it (offscreen, nothing to show, so it ends).
if ((gui)) && [ "$sanitize" = 0 ]; then
    LD_DEBUG=files QUILLMERE_UI=gui QT_QPA_PLATFORM=offscreen DISPLAY=:0 \
        "$prefix/bin/quillmere" 0,jobs.xml 2>"$work/loader.log" || fail "quillmere with its window module"
    grep -q "file=$prefix/bin/\.\./$libdir/quillmere/libquillmere_gui\.so .*dynamically loaded" \
        "$work/loader.log" ||
        fail "the installed quillmere did not load $prefix/$libdir/quillmere/libquillmere_gui.so"
fi

# --- The Python module, finding the library by its soname. (The interpreter
# is not instrumented: a sanitizer build needs its runtimes loaded first.)
python_env=(PYTHONPATH="$prefix/lib/python3/dist-packages" LD_LIBRARY_PATH="$prefix/$libdir")
if [ "$sanitize" = 1 ]; then
    python_env+=(LD_PRELOAD="$(c++ -print-file-name=libasan.so):$(c++ -print-file-name=libubsan.so)"
        ASAN_OPTIONS=detect_leaks=0)
fi
env "${python_env[@]}" python3 -B -c '
import sys, quillmere
with quillmere.Engine() as engine:
    sys.stdout.write(engine.transform_job("river.xml", "wse.xsl"))
' >python.csv || fail "import quillmere"
printf '\r\n' >>python.csv
cmp python.csv wse.csv || fail "the Python module's result differs"

# --- The example consumer against the installed quillcore.
consumer=$prefix/share/doc/libquillcore-dev/examples/quillcore-consumer
flags=()
if [ "$sanitize" = 1 ]; then
    san="-fsanitize=address,undefined"
    flags=(-DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san")
    export CFLAGS="-O1 $san" CXXFLAGS="-O1 $san" LDFLAGS="$san"
fi
cmake -S "$consumer" -B "$work/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    "${flags[@]}" >"$work/consumer.log" || fail "configuring the consumer: $(cat "$work/consumer.log")"
cmake --build "$work/consumer-cmake" >>"$work/consumer.log" ||
    fail "building the consumer with CMake: $(cat "$work/consumer.log")"
cp -r "$consumer" "$work/consumer-make"
# Under any prefix but /usr the pkg-config file finds its folders from its own
# place; one made for /usr names them outright, so it is told where it is.
pkg_config=pkg-config
if grep -q '^prefix=/' "$prefix/$libdir/pkgconfig/quillcore.pc"; then
    pkg_config="pkg-config --define-variable=prefix=$prefix"
fi
PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig make -s -C "$work/consumer-make" \
    PKG_CONFIG="$pkg_config" >>"$work/consumer.log" ||
    fail "building the consumer with pkg-config: $(cat "$work/consumer.log")"

head -c -2 wse.csv >expected.csv
for folder in "$work/consumer-cmake" "$work/consumer-make"; do
    # The CMake build finds the library through its run path; make's needs the loader told.
    LD_LIBRARY_PATH=$prefix/$libdir "$folder/quill-run" river.xml wse.xsl >run.csv ||
        fail "$folder/quill-run"
    cmp run.csv expected.csv || fail "$folder/quill-run printed another result"
    LD_LIBRARY_PATH=$prefix/$libdir "$folder/quill-jobs" jobs.xml >jobs.log ||
        fail "$folder/quill-jobs"
    [ "$(head -n 1 jobs.log | tr -d '\r')" = "*****wse.csv*****" ] || fail "$folder/quill-jobs log"
    if LD_LIBRARY_PATH=$prefix/$libdir "$folder/quill-run" missing.xml wse.xsl \
        >/dev/null 2>err.txt; then
        fail "$folder/quill-run on a missing file succeeded"
    fi
    [ "$(cat err.txt)" = "failed: missing.xml does not exist." ] ||
        fail "$folder/quill-run reported '$(cat err.txt)'"
done
echo "staged install: all checks pass"
