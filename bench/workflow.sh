#!/usr/bin/env bash
# The flood-maps workflow benchmark: eight models mapped by Snakemake on 2 cores
# (snakemake --cores 2, target `models`: vadrel-map layers and inundation of each
# model, the workflow's own jobs) against the same eight commands run one after
# another by a plain loop. Target: at most 0.6 x the time. The merge of the eight
# (mosaics, floodplains, summary) is timed after, for information.
#
#   bench/workflow.sh              the benchmark (8 models of 4 million cells)
#   bench/workflow.sh --smoke      models of 1 million cells: checks the script only
#   VADREL_MAP=build/bin/vadrel-map bench/workflow.sh   another build of the program
#
# Each side runs once (a model takes seconds; Snakemake's own start is part of its
# side). The inputs are made once by bench/generate_flood.py into
# bench/data/workflow-<N>M/: one valley model, listed eight times under eight ids.
set -euo pipefail
cd "$(dirname "$0")/.."

size=4  # million cells per model
while (($#)); do
  case "$1" in
    --smoke) size=1 ;;
    *) echo "usage: bench/workflow.sh [--smoke]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-packages.sh snakemake gdal-bin python3-gdal python3-numpy bc
vadrel_map=${VADREL_MAP:-}
if [ -z "$vadrel_map" ]; then
  if [ ! -x build-bench/bin/vadrel-map ]; then
    scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DRIVER_BUILD_BENCH=ON \
      -DRIVER_BUILD_GUI=OFF -DRIVER_BUILD_TESTS=OFF
  fi
  vadrel_map=build-bench/bin/vadrel-map
fi
vadrel_map=$(realpath "$vadrel_map")

data=$PWD/bench/data/workflow-${size}M
[ -s "$data/model/model.xml" ] || /usr/bin/python3 bench/generate_flood.py "$size" "$data/model"
{
  echo "model_id,export,terrain"
  for i in 1 2 3 4 5 6 7 8; do echo "m$i,model/model.xml,model/dem.tif"; done
} > "$data/manifest.csv"
printf 'manifest: manifest.csv\noutput: out\nvadrel_map: %s\ninundation_flags: ["--no-preview"]\nproject: false\n' \
  "$vadrel_map" > "$data/config.yaml"

now() { date +%s.%N; }
cd "$data"
rm -rf sequential out .snakemake
mkdir sequential

start=$(now)
for i in 1 2 3 4 5 6 7 8; do
  "$vadrel_map" layers model/model.xml "sequential/m$i.gpkg" --overwrite -q
  "$vadrel_map" inundation model/model.xml model/dem.tif "sequential/m$i" --overwrite -q \
    --no-preview
done
sequential=$(echo "$(now) - $start" | bc)

snakemake=(snakemake -s "$OLDPWD/workflows/flood-maps/Snakefile" --configfile config.yaml
           --keep-going --quiet)
start=$(now)
"${snakemake[@]}" --cores 2 models >/dev/null 2>&1
parallel=$(echo "$(now) - $start" | bc)

start=$(now)
"${snakemake[@]}" --cores 2 >/dev/null 2>&1
merge=$(echo "$(now) - $start" | bc)

ratio=$(echo "scale=2; $parallel / $sequential" | bc)
verdict=$(echo "$ratio <= 0.6" | bc)
printf '| benchmark | measured | reference | ratio | target | result |\n'
printf '|---|---|---|---|---|---|\n'
printf '| 8 models of %sM cells: snakemake --cores 2 / one after another | %.2f s | %.2f s | %s | at most 0.6 | %s |\n' \
  "$size" "$parallel" "$sequential" "$ratio" "$([ "$verdict" = 1 ] && echo PASS || echo FAIL)"
printf '| the merge of the 8 (mosaics, floodplains, summary), for information | %.2f s | | | none | |\n' \
  "$merge"
[ "$verdict" = 1 ]
