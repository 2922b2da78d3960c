#!/usr/bin/env bash
# How the flood maps scale with the cores: vadrel-map inundation on the first 1, 2,
# 4 and 8 of the CPUs this process may use and on all of them (taskset; vadrel-map
# takes the CPUs it may use), each against the GDAL-tools pipeline a user would
# script instead on the same CPUs (gdal_grid, gdal_rasterize, gdal_calc.py, with
# GDAL_NUM_THREADS as many), in one hyperfine run per core count:
#   - one profile (the widest flood of the three; depth grid, preview, floodplain,
#     summary) against the GDAL tools: at most 0.15 x on 8 cores or more;
#   - three profiles with --wse against one profile: at most 1.5 x on 8 cores or more;
#   - all products (velocity and hazard grids and their previews) for one profile,
#     against one profile, for information;
# then each against itself on one core: on k cores at least 0.75 k times faster
# (4 times from 8 cores on); and the peak memory of the three runs on 30 and 120
# million cells on every core count and on 16 threads: at most 512 MiB.
#
#   bench/scaling.sh                 the tables (some ten minutes on 16 cores)
#   bench/scaling.sh --smoke         small DEMs, one run each: checks the script only
#   bench/scaling.sh --rows FILE     adds its rows to FILE (bench/run.sh does this)
#   bench/scaling.sh --cores "1 4"   only these core counts ("all": every CPU)
#
# Inputs are made once by bench/generate_flood.py into bench/data/flood-<N>M/ (as
# bench/flood.sh makes them). Prints the scaling table (bench/data/scaling.md) and
# the table of targets, and exits with 1 when a target does not hold.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

sizes=(30 120)  # million cells; the first is timed
runs=5
rows_file=
core_counts="1 2 4 8 all"
while (($#)); do
  case "$1" in
    --smoke) sizes=(1 2) runs=1 ;;
    --rows) rows_file=$2; shift ;;
    --cores) core_counts=$2; shift ;;
    *) echo "usage: bench/scaling.sh [--smoke] [--rows FILE] [--cores \"1 2 ...\"]" >&2; exit 2 ;;
  esac
  shift
done

results_name=scaling-results
source "$PWD/bench/flood-setup.sh"
# The CPUs this process may use, in order; the first k of them for k cores.
read -r -a allowed < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')
all=${#allowed[@]}
cpus_of() { local IFS=,; echo "${allowed[*]:0:$1}"; }
counts=()
for count in $core_counts; do
  [ "$count" = all ] && count=$all
  ((count <= all)) || continue
  [[ " ${counts[*]} " == *" $count "* ]] || counts+=("$count")
done

ours() {  # SIZE OUT ARGUMENTS...
  local at=$data/flood-$1M out=$2
  shift 2
  line "$bin/vadrel-map" inundation "$at/model.xml" "$at/dem.tif" "$out" --overwrite -q "$@"
}
one=$(ours "$size" "$folder/out-one" --profile P003)
three=$(ours "$size" "$folder/out-three" --wse)
every=$(ours "$size" "$folder/out-all" --profile P003 --hazard)

target_or_none() {  # TARGET CORES: the target from 8 cores on, none below
  if (($2 >= 8)); then echo "$1"; else echo -; fi
}
for count in "${counts[@]}"; do
  on="taskset -c $(cpus_of "$count")"
  echo "== $count of $all cores ($(cpus_of "$count")), load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
  hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/scaling-$count.json" \
    "$on $one" "$on bash -c $(line "export GDAL_NUM_THREADS=$count && $peer")" "$on $three" \
    "$on $every"
  python3 bench/results.py "$results" timing \
    "$count cores, one profile ${size}M cells: vadrel-map / GDAL tools (GDAL_NUM_THREADS=$count)" \
    "$(target_or_none 0.15 "$count")" "$data/scaling-$count.json" 0 1
  python3 bench/results.py "$results" timing \
    "$count cores, ${size}M cells: three profiles with --wse / one profile" \
    "$(target_or_none 1.5 "$count")" "$data/scaling-$count.json" 2 0
  python3 bench/results.py "$results" timing \
    "$count cores, ${size}M cells: all products (velocity + hazard) / one profile" - \
    "$data/scaling-$count.json" 3 0
  if ((count > 1)) && [ -s "$data/scaling-1.json" ]; then
    # At least 0.75 k times faster on k cores, 4 times from 8 on.
    speedup=$(python3 -c "print(min(4.0, 0.75 * $count))")
    target=$(python3 -c "print(round(1 / $speedup, 4))")
    for pair in "0:one profile:$target" "2:three profiles with --wse:-" "1:GDAL tools:-"; do
      IFS=: read -r index what goal <<<"$pair"
      python3 bench/results.py "$results" across \
        "${size}M cells, $what: $count cores / 1 core (at least ${speedup} times faster)" "$goal" \
        "$data/scaling-$count.json" "$index" "$data/scaling-1.json" "$index"
    done
  fi
done
rm -rf "$folder/out-one" "$folder/out-three" "$folder/out-all"

echo "== peak memory"
memory_counts=("${counts[@]}")
[[ " ${memory_counts[*]} " == *" 16 "* ]] || memory_counts+=(16)
for size in "${sizes[@]}"; do
  at=$data/flood-${size}M
  for count in "${memory_counts[@]}"; do
    if ((count <= all)); then
      on=(taskset -c "$(cpus_of "$count")")
      label="$count cores"
    else
      on=()  # more threads than CPUs: --threads alone
      label="$count threads on $all cores"
    fi
    for pair in "one profile:--profile P003" "three profiles with --wse:--wse" \
      "all products:--profile P003 --hazard"; do
      IFS=: read -r what arguments <<<"$pair"
      read -r -a flags <<<"$arguments"
      kib=$(peak_kib 1 "${on[@]}" "$bin/vadrel-map" inundation "$at/model.xml" "$at/dem.tif" \
        "$at/out-memory" --overwrite -q --threads "$count" "${flags[@]}")
      python3 bench/results.py "$results" memory \
        "peak memory, $what ${size}M cells, $label / 512 MiB" 1 "$kib" 524288
      python3 bench/results.py "$results" note "memory:$size:$count:$what" "$kib"
    done
  done
  rm -rf "$at/out-memory"
done
rm -f "$folder/wse.tif" "$folder/mask.tif" "$folder/depth.tif"

python3 bench/results.py "$results" scaling "${sizes[*]}" "$data" "${counts[@]}" |
  tee "$data/scaling.md"
if [ -z "$rows_file" ]; then
  echo
  python3 bench/results.py "$results" table | tee "$data/scaling-results.md"
fi
