#!/usr/bin/env bash
# The Debian packages as a user gets them: scripts/package.sh builds them
# (lintian: no error); the command-line packages depend on no Qt library and
# only suggest the window packages; apt-get installs the command-line packages
# first (a window course then names the package to add), then the window
# packages; the installed programs run on the
# installed sample from another folder (the same bytes as the build tree's
# programs write), man finds the manual pages, the example consumer builds
# against the installed library with CMake and with pkg-config, Python imports
# the module, QGIS loads the plug-in from its system plug-in folder and runs
# vadrel-map through it, and apt-get purge removes everything again, leaving
# the machine as it was (packages that apt-get had to add as dependencies
# included, and only those: a package another job installs meanwhile stays).
#
# Usage: package_install_test.sh SOURCE_DIR BUILD_DIR OUTDIR
# Needs root for apt-get; exits with 77 (skipped) otherwise, and when one of
# the packages is already installed (the test would replace and remove it).
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
out=$3

if [ "$(id -u)" -ne 0 ]; then
    echo "not root: apt-get cannot install the packages here; skipped"
    exit 77
fi
packages=(vadrel vadrel-gui quillmere quillmere-gui libquillcore libquillcore-dev vadrel-map
    qgis-plugin-vadrel)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for package in "${packages[@]}"; do
    if installed "$package"; then
        echo "$package is installed on this machine and the test would remove it; skipped"
        exit 77
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$source/scripts/package.sh" "$out"
out=$(cd "$out" && pwd)
debs=("$out"/*.deb)

work=$(mktemp -d)
# shellcheck source=apt_ledger.sh
source "$source/packaging/tests/apt_ledger.sh"
# However the test ends, remove what it installed: our packages and the
# packages apt-get added for them, as the ledger lists them.
cleanup() {
    ledger_purge "$work/installed"
    rm -rf "$work"
}
trap cleanup EXIT

# --- The command-line packages need no Qt: none depends on a Qt library or
# holds a window module; each suggests its window package, which holds the
# module and depends on the program of the same version.
version=$(dpkg-deb -f "$out"/vadrel_*.deb Version)
# (Each listing is read whole before grep looks at it: grep -q stops early,
# and dpkg-deb would fail on the closed pipe.)
for program in vadrel quillmere; do
    deb=("$out/${program}_"*.deb)
    gui=("$out/${program}-gui_"*.deb)
    depends=$(dpkg-deb -f "${deb[0]}" Depends)
    ! grep -qi 'qt' <<<"$depends" || fail "$program depends on Qt: $depends"
    ! grep -q '_gui\.so$\|\.desktop$' <<<"$(dpkg-deb -c "${deb[0]}")" ||
        fail "$program holds window files"
    [ "$(dpkg-deb -f "${deb[0]}" Suggests)" = "$program-gui" ] ||
        fail "$program does not suggest $program-gui"
    depends=$(dpkg-deb -f "${gui[0]}" Depends)
    grep -q "libqt6widgets6" <<<"$depends" || fail "$program-gui does not depend on Qt Widgets"
    grep -qF "$program (= $version)" <<<"$depends" ||
        fail "$program-gui does not depend on $program (= $version)"
    grep -q "/$program/lib${program}_gui\.so$" <<<"$(dpkg-deb -c "${gui[0]}")" ||
        fail "$program-gui holds no window module"
done

install_debs() {
    ledger_install "$work/installed" "$work/apt.log" --no-install-recommends "$@" ||
        fail "apt-get install: $(cat "$work/apt.log")"
}
command_line_debs=()
for deb in "${debs[@]}"; do
    [[ $deb == *-gui_*.deb ]] || command_line_debs+=("$deb")
done
install_debs "${command_line_debs[@]}"
for program in vadrel quillmere; do
    message=$(cd / && DISPLAY=:77 "$program" 2>&1) && fail "$program opened a window without its module"
    [ "$message" = "${program^}: cannot open a window: the window module is not installed (package $program-gui)" ] ||
        fail "$program without $program-gui: $message"
done
install_debs "${debs[@]}"

# --- The installed programs, from another folder, on the installed sample.
mkdir "$work/run" "$work/reference"
cp /usr/share/doc/vadrel/examples/* /usr/share/doc/quillmere/examples/* "$work/run"
cp /usr/share/doc/vadrel/examples/* /usr/share/doc/quillmere/examples/* "$work/reference"
export VADREL_UI=console QUILLMERE_UI=console
(cd "$work/reference" && "$build/bin/Vadrel" river.sdf >/dev/null &&
    "$build/bin/Quillmere" 0,jobs.xml)
cd "$work/run"
[ "$(command -v vadrel)" = /usr/bin/vadrel ] || fail "vadrel is not /usr/bin/vadrel"
[ "$(vadrel river.sdf)" = "Successfully convert RAS ASCII file to XML file!" ] ||
    fail "vadrel river.sdf"
quillmere 0,jobs.xml || fail "quillmere 0,jobs.xml"
for output in river.xml wse.csv river.geojson; do
    cmp "$output" "$work/reference/$output" || fail "$output differs from the build tree's"
done
Quillmere 0,river.xml,wse.xsl,single.csv || fail "Quillmere 0,river.xml,wse.xsl,single.csv"
cmp single.csv wse.csv || fail "the single job's wse.csv differs"
for program in Vadrel vadrel Quillmere quillmere; do
    "$program" --version | grep -q "^${program^} [0-9]" || fail "$program --version"
    "$program" --help | grep -q "^Usage: ${program^} " || fail "$program --help"
done

# vadrel-map, when it was packaged: the sample's map layers.
if installed vadrel-map; then
    vadrel-map --version | grep -q "^vadrel-map [0-9]" || fail "vadrel-map --version"
    vadrel-map layers river.sdf river.gpkg >/dev/null || fail "vadrel-map layers river.sdf river.gpkg"
    [ -s river.gpkg ] || fail "vadrel-map layers wrote no river.gpkg"
    # Its plots' font is a dependency of the package, not of a library.
    deb=("$out/vadrel-map_"*.deb)
    depends=$(dpkg-deb -f "${deb[0]}" Depends)
    for needed in fonts-dejavu-core libcairo2 libpango-1.0-0; do
        grep -q "$needed" <<<"$depends" || fail "vadrel-map does not depend on $needed: $depends"
    done
    vadrel-map plots river.sdf plots >/dev/null || fail "vadrel-map plots river.sdf plots"
    [ -s plots/profile_Cedar_Creek_Upper.pdf ] || fail "vadrel-map plots wrote no profile plot"
fi

# The QGIS plug-in, when it was packaged: an architecture-independent package
# that depends on vadrel-map of its version and on PyQGIS, its files in QGIS's
# system plug-in folder, loaded there the way QGIS loads plug-ins (offscreen,
# with a profile of the test's own) and running the installed vadrel-map.
if installed qgis-plugin-vadrel; then
    plugin_deb=("$out"/qgis-plugin-vadrel_*.deb)
    [ "$(dpkg-deb -f "${plugin_deb[0]}" Architecture)" = all ] || fail "qgis-plugin-vadrel is not Architecture: all"
    depends=$(dpkg-deb -f "${plugin_deb[0]}" Depends)
    grep -qF "vadrel-map (= $version)" <<<"$depends" && grep -q "python3-qgis" <<<"$depends" ||
        fail "qgis-plugin-vadrel depends on: $depends"
    plugin=/usr/share/qgis/python/plugins/vadrel
    for file in __init__.py metadata.txt plugin.py provider.py algorithm.py icon.svg; do
        [ -f "$plugin/$file" ] || fail "qgis-plugin-vadrel did not install $plugin/$file"
    done
    grep -qx "version=${version%-*}" "$plugin/metadata.txt" || fail "the plug-in's metadata.txt names another version"
    mkdir -m 700 "$work/qgis"
    XDG_CONFIG_HOME=$work/qgis/config XDG_RUNTIME_DIR=$work/qgis QT_QPA_PLATFORM=offscreen \
        /usr/bin/python3 -B "$source/packaging/tests/qgis_plugin_load.py" /usr/share/qgis/python/plugins \
        "$work/qgis/profile" river.sdf plugin.gpkg >"$work/qgis.log" 2>&1 ||
        fail "QGIS with the installed plug-in: $(cat "$work/qgis.log")"
fi

# The window module, found by the installed program in its folder of
# /usr/lib/<arch>: a command-line run with the Qt user interface loads it.
LD_DEBUG=files QUILLMERE_UI=gui QT_QPA_PLATFORM=offscreen DISPLAY=:0 \
    quillmere 0,jobs.xml 2>"$work/loader.log" || fail "quillmere with its window module"
grep -q "file=/usr/bin/\.\./lib/[^ ]*quillmere/libquillmere_gui\.so .*dynamically loaded" \
    "$work/loader.log" || fail "the installed quillmere did not load its window module"
[ -f "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vadrel/libvadrel_gui.so" ] ||
    fail "vadrel's window module is not in its folder"

# --- Manual pages. dpkg may be told to leave them out (path-exclude in
# /etc/dpkg/dpkg.cfg.d, as slim container images do): then there is nothing
# for man to find.
if [ -f /usr/share/man/man1/vadrel.1.gz ]; then
    pages=(vadrel Vadrel quillmere Quillmere "5 quillmere-control")
    installed vadrel-map && pages+=(vadrel-map)
    for page in "${pages[@]}"; do
        # shellcheck disable=SC2086
        man -w $page >/dev/null || fail "man -w $page"
    done
    [ "$(man -w vadrel)" = /usr/share/man/man1/vadrel.1.gz ] || fail "man -w vadrel: $(man -w vadrel)"
else
    echo "note: dpkg leaves /usr/share/man out on this machine; man -w not checked"
fi

# --- The example consumer against the installed library.
cp -r /usr/share/doc/libquillcore-dev/examples/quillcore-consumer "$work/consumer"
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja >"$work/consumer.log" ||
    fail "configuring the consumer: $(cat "$work/consumer.log")"
cmake --build "$work/consumer/build" >>"$work/consumer.log" ||
    fail "building the consumer with CMake: $(cat "$work/consumer.log")"
make -s -C "$work/consumer" >>"$work/consumer.log" ||
    fail "building the consumer with pkg-config: $(cat "$work/consumer.log")"
[ "$(pkg-config --modversion quillcore)" = "$(vadrel --version | cut -d' ' -f2)" ] ||
    fail "pkg-config --modversion quillcore"
head -c -2 wse.csv >expected.csv
for program in "$work/consumer/build/quill-run" "$work/consumer/quill-run"; do
    "$program" river.xml wse.xsl >run.csv || fail "$program"
    cmp run.csv expected.csv || fail "$program printed another result"
done

# --- Python imports the module from Debian's folder (byte-compiled files it
# writes are removed with the package).
/usr/bin/python3 -c '
import sys, quillmere
assert quillmere.__file__ == "/usr/lib/python3/dist-packages/quillmere/__init__.py", quillmere.__file__
with quillmere.Engine() as engine:
    sys.stdout.write(engine.transform_job("river.xml", "wse.xsl"))
' >python.csv || fail "import quillmere"
cmp python.csv expected.csv || fail "the Python module's result differs"

# --- Removed again: nothing of ours stays behind.
cd /
trap - EXIT
cleanup
for package in "${packages[@]}"; do
    ! installed "$package" || fail "$package is still installed"
done
for path in /usr/bin/vadrel /usr/bin/Quillmere /usr/share/doc/vadrel /usr/share/quillmere \
    /usr/lib/python3/dist-packages/quillmere /usr/include/quillcore \
    /usr/share/qgis/python/plugins/vadrel; do
    [ ! -e "$path" ] || fail "$path is left after apt-get purge"
done
ls /usr/lib/*/vadrel /usr/lib/*/quillmere /usr/lib/*/libquillcore* >/dev/null 2>&1 &&
    fail "a library folder of ours is left after apt-get purge"
echo "Debian packages: installed, used and removed again"
