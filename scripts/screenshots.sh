#!/usr/bin/env bash
# Takes screenshots of the windows on a virtual display (Xvfb, :99 or the next free one) into docs/:
#   docs/frmConvert.png     Vadrel started without arguments
#   docs/frmXMLControl.png  Quillmere started without arguments
#   docs/frmMessage.png     the message window with Quillmere's usage text
# Installs xvfb and imagemagick when missing, builds into $1 (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

scripts/install-packages.sh xvfb imagemagick
scripts/setup.sh "$build_dir"

work=$(mktemp -d)
# The first free display from :99 on, so that parallel runs do not meet.
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=:$display
# Settings and runs of the screenshots stay in the temporary folder.
export XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
docs=$PWD/docs
bin=$PWD/$build_dir/bin
for _ in $(seq 50); do import -window root "$work/probe.png" 2>/dev/null && break; sleep 0.1; done

# shot NAME COMMAND...: starts the program, waits for its window, saves the
# screen cut down to the window (the root window is black, windows are not).
shot() {
  local name=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  import -window root "$work/$name-full.png"
  convert "$work/$name-full.png" -trim +repage "$docs/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "docs/$name.png"
}

shot frmConvert "$bin/Vadrel"
if [ -x "$bin/Quillmere" ]; then
  mkdir -p "$XDG_CONFIG_HOME/Quillmere"
  cat > "$XDG_CONFIG_HOME/Quillmere/Quillmere.ini" <<'INI'
[PROGMARAM]
TXTBOX0=build/sample/river.xml
TXTBOX1=examples/wse.xsl
TXTBOX2=build/sample/wse.csv
TXTBOX3=examples/jobs.xml
INPUTTYPE=0
INI
  shot frmXMLControl "$bin/Quillmere"
  QUILLMERE_UI=gui shot frmMessage "$bin/Quillmere" 1
fi
