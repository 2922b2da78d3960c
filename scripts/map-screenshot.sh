#!/usr/bin/env bash
# Draws the map layers of the bundled sample into docs/vadrel-map.png: the
# whole river above, a stretch with its levees below, and a legend. Writes
# build/sample/river.gpkg first (vadrel-map), then rasterises each layer with
# GDAL (scripts/map_screenshot.py) and puts the pieces together with
# ImageMagick. Installs what is missing, builds into $1 (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

scripts/install-packages.sh imagemagick fonts-dejavu-core python3-gdal
scripts/setup.sh "$build_dir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gpkg=$build_dir/sample/river.gpkg
mkdir -p "$build_dir/sample"
"$build_dir/bin/vadrel-map" layers examples/river.sdf "$gpkg" --overwrite >/dev/null

/usr/bin/python3 scripts/map_screenshot.py "$gpkg" "$work/river.png" 1100
# The stretch of the lower reach where the levees stand (map units, US feet).
/usr/bin/python3 scripts/map_screenshot.py "$gpkg" "$work/detail.png" 1100 \
  2162900 471600 2165900 473100

# The legend: one swatch per layer, in its map colour.
legend=(
  "floodplain_bounds|rgb(190,215,245)" "water_extents|rgb(31,120,230)"
  "reaches|rgb(31,78,160)" "cross_sections|rgb(215,25,28)"
  "bank_points, bank_lines|rgb(160,0,0)" "velocities|rgb(0,60,170)"
  "ground_lines|rgb(140,90,40)" "levees, levee_points|rgb(60,120,40)"
  "ineffective_areas|rgb(190,190,190)" "ineffective_positions|rgb(90,90,90)"
  "storage_areas|rgb(150,200,240)" "endpoints|rgb(20,20,20)"
)
draw=()
y=40
for entry in "${legend[@]}"; do
  draw+=(-fill "${entry#*|}" -draw "rectangle 16,$((y - 14)) 44,$((y + 2))"
         -fill black -draw "text 54,$y '${entry%|*}'")
  y=$((y + 28))
done
convert -size 260x"$((y + 10))" xc:white -font DejaVu-Sans -pointsize 15 "${draw[@]}" \
  "$work/legend.png"

title() {  # title TEXT FILE: the picture with a caption above it
  convert "$2" -background white -font DejaVu-Sans -pointsize 17 -gravity north \
    -splice 0x30 -annotate +0+6 "$1" "$2"
}
title "Cedar Creek, examples/river.sdf: every layer" "$work/river.png"
title "The lower reach between its levees" "$work/detail.png"
convert "$work/river.png" "$work/detail.png" -append "$work/maps.png"
convert "$work/maps.png" "$work/legend.png" -background white -gravity north +append \
  -bordercolor white -border 10 docs/vadrel-map.png
echo "docs/vadrel-map.png"
