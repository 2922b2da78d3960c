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

scripts/install-packages.sh snakemake gdal-bin python3-gdal python3-numpy bc time util-linux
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

cd "$data"
rm -rf sequential out .snakemake
mkdir sequential
load_before=$(cut -d' ' -f1 /proc/loadavg)

# Each side under GNU time (wall, user and system seconds, children included),
# on two of the machine's cores: the programs use the CPUs they may, so both
# sides get the same two.
cores=0-1
timed() { local out=$1; shift; /usr/bin/time -f '%e %U %S' -o "$out" taskset -c "$cores" "$@"; }

export VADREL_MAP_BIN=$vadrel_map
timed sequential.time bash -c '
  for i in 1 2 3 4 5 6 7 8; do
    "$VADREL_MAP_BIN" layers model/model.xml "sequential/m$i.gpkg" --overwrite -q
    "$VADREL_MAP_BIN" inundation model/model.xml model/dem.tif "sequential/m$i" \
      --overwrite -q --no-preview
  done'

snakemake=(snakemake -s "$OLDPWD/workflows/flood-maps/Snakefile" --configfile config.yaml
           --keep-going --quiet)
timed parallel.time "${snakemake[@]}" --cores 2 models >/dev/null 2>&1
timed merge.time "${snakemake[@]}" --cores 2 >/dev/null 2>&1
load_after=$(cut -d' ' -f1 /proc/loadavg)

read -r seq_wall seq_user seq_sys < sequential.time
read -r par_wall par_user par_sys < parallel.time
read -r merge_wall _ _ < merge.time
ratio=$(echo "scale=2; $par_wall / $seq_wall" | bc)
verdict=$(echo "$ratio <= 0.6" | bc)
printf 'load average %s before, %s after (2 cores)\n' "$load_before" "$load_after"
printf '| benchmark | measured | reference | ratio | target | result |\n'
printf '|---|---|---|---|---|---|\n'
printf '| 8 models of %sM cells: snakemake --cores 2 / one after another | %.2f s | %.2f s | %s | at most 0.6 | %s |\n' \
  "$size" "$par_wall" "$seq_wall" "$ratio" "$([ "$verdict" = 1 ] && echo PASS || echo FAIL)"
printf '| CPU time (user + system) of the same, for information | %.2f s | %.2f s | | none | |\n' \
  "$(echo "$par_user + $par_sys" | bc)" "$(echo "$seq_user + $seq_sys" | bc)"
printf '| the merge of the 8 (mosaics, floodplains, summary), for information | %.2f s | | | none | |\n' \
  "$merge_wall"
[ "$verdict" = 1 ]
