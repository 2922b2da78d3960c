#!/usr/bin/env bash
# The flood-map benchmark: vadrel-map inundation for one profile (the widest
# flood of the three the model has) on a DEM of 30 million cells, timed in the
# same run against
#   (a) the GDAL-tools pipeline a user would script instead: gdal_grid (linear,
#       over the cut-line points with their water surface), gdal_rasterize (the
#       profile's bounds), gdal_calc.py (the depth where the surface is above the
#       ground, inside the bounds), and
#   (b) gdal_translate of the DEM into a cloud-optimised GeoTIFF with the same
#       creation options as vadrel-map's depth grid: the I/O floor;
# with, for information, the time that reading the DEM once takes (gdalinfo
# -checksum decodes every block), against (a);
# the same run with every product (--hazard: velocity and hazard grids and their
# previews) against the depth alone; the run with its shaded terrain (the default)
# against --no-hillshade; three profiles with flood zones and water-surface lines
# against the annual-chance grids alone;
# the map book of the three-profile run
# (vadrel-map report) against that run; the one-profile run with its preview
# against the same without (and with plots.pdf too, for information);
# and vadrel-map's peak memory on 30 and 120 million cells; all on every CPU this
# process may use (bench/scaling.sh: the same on 1, 2, 4 and 8 of them).
#
#   bench/flood.sh                 the benchmark alone: prints its table
#   bench/flood.sh --smoke         small DEMs, one run: checks the script only
#   bench/flood.sh --rows FILE     adds its rows to FILE (bench/run.sh does this)
#
# Inputs are made once by bench/generate_flood.py into bench/data/flood-<N>M/.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

sizes=(30 120)  # million cells; the first is timed
runs=3
rows_file=
while (($#)); do
  case "$1" in
    --smoke) sizes=(1 2) runs=1 ;;
    --rows) rows_file=$2; shift ;;
    *) echo "usage: bench/flood.sh [--smoke] [--rows FILE]" >&2; exit 2 ;;
  esac
  shift
done

results_name=flood-results
source "$PWD/bench/flood-setup.sh"
ours=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out" --profile P003)
checksum=(gdalinfo -checksum "$folder/dem.tif")
translate=(gdal_translate -q -of COG -co COMPRESS=DEFLATE -co PREDICTOR=FLOATING_POINT
  -co RESAMPLING=AVERAGE -co SPARSE_OK=TRUE -co BIGTIFF=IF_SAFER "$folder/dem.tif"
  "$folder/dem-cog.tif")

echo "== flood map of one profile on ${size}M cells against the GDAL tools and gdal_translate"
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${ours[@]}")" \
  "$peer" \
  "$(line "${translate[@]}")" "$(line "${checksum[@]}")"
python3 bench/results.py "$results" timing \
  "flood map ${size}M cells, one profile: vadrel-map / GDAL tools (gdal_grid, gdal_rasterize, gdal_calc.py)" \
  0.15 "$data/hyperfine.json" 0 1
python3 bench/results.py "$results" timing \
  "flood map ${size}M cells, one profile: vadrel-map / gdal_translate -of COG of the DEM" \
  2 "$data/hyperfine.json" 0 2
python3 bench/results.py "$results" timing \
  "reading the ${size}M-cell DEM once (gdalinfo -checksum) / GDAL tools" \
  - "$data/hyperfine.json" 3 1

echo "== three profiles with --wse against one profile on ${size}M cells"
many=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out-many" --wse)
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${many[@]}")" "$(line "${ours[@]}")"
python3 bench/results.py "$results" timing \
  "flood maps ${size}M cells: three profiles with --wse / one profile" 1.5 "$data/hyperfine.json" 0 1

echo "== the map book of the three-profile run against that run, ${size}M cells"
# out-many holds the last run's outputs; the report goes beside it.
report=("$bin/vadrel-map" report "$folder/out-many" --out "$folder/report-many.pdf" --overwrite -q)
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${report[@]}")" "$(line "${many[@]}")"
python3 bench/results.py "$results" timing \
  "map book of the three-profile run ${size}M cells: vadrel-map report / the run" 0.5 \
  "$data/hyperfine.json" 0 1
rm -rf "$folder/out-many" "$folder/report-many.pdf"

echo "== the previews and plots.pdf against a run without them, one profile on ${size}M cells"
bare=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out-bare"
  --profile P003 --overwrite --no-preview --no-plots)
previews=("${bare[@]:0:8}" --no-plots)
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${previews[@]}")" "$(line "${bare[@]}")" "$(line "${ours[@]}")"
python3 bench/results.py "$results" timing \
  "flood map ${size}M cells, one profile: with its preview / without" 1.1 "$data/hyperfine.json" 0 1
python3 bench/results.py "$results" timing \
  "flood map ${size}M cells, one profile: with its preview and plots.pdf / without either" - \
  "$data/hyperfine.json" 2 1
rm -rf "$folder/out-bare"

echo "== all products (velocity and hazard) against the depth alone, one profile on ${size}M cells"
products=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out-products"
  --profile P003 --hazard)
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${products[@]}")" "$(line "${ours[@]}")"
python3 bench/results.py "$results" timing \
  "flood map ${size}M cells, one profile: all products (velocity + hazard) / depth only" 1.6 \
  "$data/hyperfine.json" 0 1
rm -rf "$folder/out-products"

echo "== the shaded terrain against none, one profile on ${size}M cells"
bare=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out-bare"
  --profile P003 --no-hillshade)
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${ours[@]}")" "$(line "${bare[@]}")"
python3 bench/results.py "$results" timing \
  "flood map ${size}M cells, one profile: with hillshade.tif / --no-hillshade" 1.15 \
  "$data/hyperfine.json" 0 1
rm -rf "$folder/out-bare"

echo "== flood zones and water-surface lines against the chance grids alone, three profiles on ${size}M cells"
chances=(--chance P001=10 --chance P002=1 --chance P003=0.2 --no-hillshade)
layers=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out-layers"
  "${chances[@]}" --zones --wse-lines)
chance=("$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" "$folder/out-chance"
  "${chances[@]}")
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$(line "${layers[@]}")" "$(line "${chance[@]}")"
python3 bench/results.py "$results" timing \
  "flood maps ${size}M cells, three profiles with chances: --zones --wse-lines / --pac alone" 1.1 \
  "$data/hyperfine.json" 0 1
rm -rf "$folder/out-layers" "$folder/out-chance"

echo "== peak memory"
declare -A kib
for size in "${sizes[@]}"; do
  folder=$data/flood-${size}M
  kib[$size]=$(peak_kib 1 "$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" \
    "$folder/out" --profile P003)
  python3 bench/results.py "$results" memory "peak memory, flood map ${size}M cells / 512 MiB" 1 \
    "${kib[$size]}" 524288
done
python3 bench/results.py "$results" memory \
  "peak memory, flood map ${sizes[1]}M / ${sizes[0]}M cells (flat)" 1.1 \
  "${kib[${sizes[1]}]}" "${kib[${sizes[0]}]}"
declare -A many_kib
for size in "${sizes[@]}"; do
  folder=$data/flood-${size}M
  many_kib[$size]=$(peak_kib 1 "$bin/vadrel-map" inundation "$folder/model.xml" \
    "$folder/dem.tif" "$folder/out-many" --wse)
  python3 bench/results.py "$results" memory \
    "peak memory, three profiles with --wse ${size}M cells / 512 MiB" 1 "${many_kib[$size]}" 524288
  rm -rf "$folder/out-many"
done
python3 bench/results.py "$results" memory \
  "peak memory, three profiles with --wse ${sizes[1]}M / ${sizes[0]}M cells (flat)" 1.1 \
  "${many_kib[${sizes[1]}]}" "${many_kib[${sizes[0]}]}"
for size in "${sizes[@]}"; do
  folder=$data/flood-${size}M
  products_kib=$(peak_kib 1 "$bin/vadrel-map" inundation "$folder/model.xml" "$folder/dem.tif" \
    "$folder/out-products" --profile P003 --hazard)
  python3 bench/results.py "$results" memory \
    "peak memory, all products (velocity + hazard) ${size}M cells / 512 MiB" 1 "$products_kib" \
    524288
  rm -rf "$folder/out-products"
done
folder=$data/flood-${sizes[0]}M
rm -f "$folder/mask.tif"
tools_kib=0
for step in grid rasterize calc; do
  declare -n step_command=$step
  step_kib=$(peak_kib 1 "${step_command[@]}")
  if ((step_kib > tools_kib)); then tools_kib=$step_kib; fi
done
python3 bench/results.py "$results" memory \
  "peak memory, GDAL tools ${sizes[0]}M cells (largest step) / 512 MiB" - "$tools_kib" 524288
rm -rf "$folder/out" "$folder/wse.tif" "$folder/mask.tif" "$folder/depth.tif" "$folder/dem-cog.tif"

if [ -z "$rows_file" ]; then
  echo
  python3 bench/results.py "$results" table | tee "$data/flood-results.md"
fi
