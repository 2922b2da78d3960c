#!/usr/bin/env bash
# Builds a Release build with the benchmarks (build-bench/), makes the inputs
# that are missing (bench/data/), runs every benchmark against its reference
# in the same run and prints the table of ratios with their targets.
#
#   bench/run.sh           everything, the 1 GB conversion included
#   bench/run.sh --quick   without the 1 GB file
#   bench/run.sh --micro   also runs the micro-benchmarks of the converter
#   bench/run.sh --smoke   small inputs and few runs: checks that the script
#                          works; its figures mean nothing
# The flood-map rows come from bench/flood.sh and bench/scaling.sh (the same on 1,
# 2, 4, 8 and all cores), which also run alone.
#
# Exit status 0 when every target holds, 1 otherwise. Timings are medians of
# several runs (hyperfine); peak memory is the maximum resident set size.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

quick=0
micro=0
convert_size=200M        # the conversion timed against cat
memory_sizes=(20M 200M)  # conversions whose peak memory is measured
large_size=1G            # measured once, skipped by --quick
transform_size=28M       # export file whose XML (about 50 MB) is transformed
map_sizes=(20M 200M)     # exports turned into map layers (the last one also timed)
map_runs=3               # a 200 MB export gives a GeoPackage of about 670 MB
runs=5
startup_runs=300
flood_options=()
for argument in "$@"; do
  case "$argument" in
    --quick) quick=1 ;;
    --micro) micro=1 ;;
    --smoke)
      quick=1 convert_size=2M memory_sizes=(1M) transform_size=1M runs=2 startup_runs=20
      map_sizes=(1M 2M) map_runs=1 flood_options=(--smoke) ;;
    *) echo "usage: bench/run.sh [--quick] [--micro] [--smoke]" >&2; exit 2 ;;
  esac
done

# What the benchmarks need beyond the ordinary build.
scripts/install-packages.sh hyperfine xsltproc libxml2-utils time libbenchmark-dev python3 gdal-bin

scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DRIVER_BUILD_BENCH=ON \
  -DRIVER_BUILD_GUI=OFF -DRIVER_BUILD_TESTS=OFF

bin=$PWD/build-bench/bin
data=$PWD/bench/data
xslt=$PWD/bench/xslt
results=$data/results.jsonl
mkdir -p "$data/jobs"
export VADREL_UI=console QUILLMERE_UI=console

# generate SIZE NAME: the export file bench/data/NAME, made once.
generate() {
  [ -s "$data/$2" ] || python3 bench/generate_sdf.py "$1" "$data/$2"
}

source "$PWD/bench/peak.sh"

# timed NAME TARGET RUNS WARMUP COMMAND REFERENCE [hyperfine options]
timed() {
  local name=$1 target=$2 runs=$3 warmup=$4 command=$5 reference=$6
  shift 6
  hyperfine --style none --runs "$runs" --warmup "$warmup" "$@" \
    --export-json "$data/hyperfine.json" "$command" "$reference"
  python3 bench/results.py "$results" timing "$name" "$target" "$data/hyperfine.json"
}

python3 bench/results.py "$results" start
echo "== inputs (bench/data)"
for size in "$convert_size" "${memory_sizes[@]}" "${map_sizes[@]}"; do
  generate "$size" "export-$size.sdf"
done
((quick)) || generate "$large_size" "export-$large_size.sdf"
generate 16K small.sdf
generate "$transform_size" "transform-$transform_size.sdf"
cp bench/inputs/tiny.sdf "$data/tiny.sdf"

echo "== conversion of $convert_size against cat"
sdf=$data/export-$convert_size.sdf
xml=$data/export-$convert_size.xml
"$bin/Vadrel" "$sdf" "$xml" >/dev/null
# The floor row: the conversion's own work, its output written to /dev/null.
hyperfine --style none --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
  "$bin/Vadrel $sdf $xml" "cat $sdf $xml > $data/cat-copy" "$bin/Vadrel $sdf /dev/null"
python3 bench/results.py "$results" timing "conversion $convert_size: Vadrel / cat in out > copy" \
  1.25 "$data/hyperfine.json" 0 1
python3 bench/results.py "$results" timing \
  "conversion $convert_size floor: Vadrel in /dev/null (no file written) / cat in out > copy" - \
  "$data/hyperfine.json" 2 1
rm -f "$data/cat-copy"

echo "== peak memory of the conversion"
memory_row() {  # memory_row SIZE RUNS
  local kib
  kib=$(peak_kib "$2" "$bin/Vadrel" "$data/export-$1.sdf" "$data/export-$1.xml")
  python3 bench/results.py "$results" memory "peak memory, $1 conversion / 4 MiB" 1 "$kib" 4096
}
for size in "${memory_sizes[@]}"; do memory_row "$size" 3; done
if ((quick)); then
  python3 bench/results.py "$results" skip "peak memory, $large_size conversion / 4 MiB" 1 \
    "not run with --quick"
else
  memory_row "$large_size" 1
  rm -f "$data/export-$large_size.xml"
fi

echo "== start-up against a plain C++ copier"
timed "start-up: Vadrel tiny.sdf / copyfile" 2 "$startup_runs" 30 \
  "$bin/Vadrel $data/tiny.sdf" "$bin/copyfile $data/tiny.sdf $data/tiny-copy.sdf" -N

# The transformation benchmarks need Quillmere.
small_xml=$data/small.xml
big_xml=$data/transform-$transform_size.xml
"$bin/Vadrel" "$data/small.sdf" "$small_xml" >/dev/null
"$bin/Vadrel" "$data/transform-$transform_size.sdf" "$big_xml" >/dev/null
"$bin/Vadrel" "$data/tiny.sdf" "$data/tiny.xml" >/dev/null

# control_file FILE COUNT SOURCE: a control file of COUNT jobs on SOURCE.
control_file() {
  {
    echo '<?xml version="1.0"?>'
    echo '<XSLTControl><Controls>'
    for ((i = 1; i <= $2; i++)); do
      printf '<Job XMLIN="%s" XSLT="%s" XMLOUT="%s/jobs/quill-%03d.csv"/>\n' \
        "$3" "$xslt/to-csv.xsl" "$data" "$i"
    done
    echo '</Controls></XSLTControl>'
  } >"$1"
}
control_file "$data/tiny-jobs.xml" 1 "$data/tiny.xml"
control_file "$data/jobs-200.xml" 200 "$small_xml"

quill_rows=(
  "start-up: Quillmere 0,jobs.xml / copyfile|2"
  "start-up floor: copyfile linked with libxml2, libxslt, libexslt / copyfile|-"
  "50 MB XML to CSV: Quillmere / xsltproc, time|0.8"
  "50 MB XML to CSV: Quillmere / xsltproc, peak memory|0.7"
  "50 MB XML to XML: Quillmere / xsltproc, time|0.8"
  "50 MB XML to XML: Quillmere / xsltproc, peak memory|0.7"
  "50 MB floor: parsing alone (xmllint, compact, blanks dropped) / xsltproc to CSV, time|-"
  "50 MB floor: parsing alone (xmllint, compact, blanks dropped) / xsltproc to CSV, peak memory|-"
  "200 small jobs: Quillmere control file / 200 xsltproc runs|0.5"
)
if [ ! -x "$bin/Quillmere" ]; then
  for row in "${quill_rows[@]}"; do
    python3 bench/results.py "$results" skip "${row%|*}" "${row#*|}" \
      "build-bench/bin/Quillmere does not exist yet"
  done
else
  echo "== Quillmere start-up, and the floor that the XML libraries set"
  hyperfine --style none -N --runs "$startup_runs" --warmup 30 \
    --export-json "$data/hyperfine.json" "$bin/Quillmere 0,$data/tiny-jobs.xml" \
    "$bin/xmlcopyfile $data/tiny.xml $data/tiny-copy.xml" \
    "$bin/copyfile $data/tiny.xml $data/tiny-copy.xml"
  python3 bench/results.py "$results" timing "${quill_rows[0]%|*}" 2 "$data/hyperfine.json" 0 2
  python3 bench/results.py "$results" timing "${quill_rows[1]%|*}" - "$data/hyperfine.json" 1 2

  echo "== one large transformation against xsltproc ($(du -h "$big_xml" | cut -f1) of XML)"
  for kind in csv xml; do
    stylesheet=$xslt/to-$kind.xsl
    quill_out=$data/transform-quill.$kind
    ref_out=$data/transform-xsltproc.$kind
    upper=${kind^^}
    timed "50 MB XML to $upper: Quillmere / xsltproc, time" 0.8 "$runs" 1 \
      "$bin/Quillmere 0,$big_xml,$stylesheet,$quill_out" \
      "xsltproc -o $ref_out $stylesheet $big_xml" -N
    ref_kib=$(peak_kib 3 xsltproc -o "$ref_out" "$stylesheet" "$big_xml")
    python3 bench/results.py "$results" memory \
      "50 MB XML to $upper: Quillmere / xsltproc, peak memory" 0.7 \
      "$(peak_kib 3 "$bin/Quillmere" "0,$big_xml,$stylesheet,$quill_out")" "$ref_kib"
    if [ "$kind" = csv ]; then
      # The floor rows: libxml2 building the same tree and nothing else, with
      # the parse options Quillmere uses for a source (xmllint's default is
      # compact text nodes).
      parse="xmllint --noout --noblanks --noent --nocdata --nonet $big_xml"
      hyperfine --style none -N --runs "$runs" --warmup 1 --export-json "$data/hyperfine.json" \
        "$parse" "xsltproc -o $ref_out $stylesheet $big_xml"
      python3 bench/results.py "$results" timing "${quill_rows[6]%|*}" - "$data/hyperfine.json"
      # shellcheck disable=SC2086 # the command's words
      python3 bench/results.py "$results" memory "${quill_rows[7]%|*}" - \
        "$(peak_kib 3 $parse)" "$ref_kib"
    fi
    # Both must have made the same result (Quillmere adds CR LF to a text result).
    if ! cmp -s -n "$(stat -c %s "$ref_out")" "$quill_out" "$ref_out"; then
      echo "warning: Quillmere and xsltproc made different results for to-$kind.xsl" >&2
    fi
  done

  echo "== 200 small jobs against 200 xsltproc runs"
  timed "${quill_rows[8]%|*}" 0.5 "$runs" 1 \
    "$bin/Quillmere 0,$data/jobs-200.xml" \
    "for i in \$(seq -w 1 200); do xsltproc -o $data/jobs/xsltproc-\$i.csv $xslt/to-csv.xsl $small_xml; done"
fi

echo "== vadrel-map: export to GeoPackage against ogr2ogr copying that GeoPackage"
# The reference is GDAL writing the same features: ogr2ogr reads the
# GeoPackage that vadrel-map wrote and writes it again.
map_size=${map_sizes[-1]}
map_sdf=$data/export-$map_size.sdf
map_gpkg=$data/map-$map_size.gpkg
map_copy=$data/map-copy.gpkg
"$bin/vadrel-map" layers "$map_sdf" "$map_gpkg" --overwrite >/dev/null
# The floor: the same copy without spatial indexes, so GDAL's inserts alone
# (the indexes are SQLite's R*Tree filled row by row when a layer closes).
hyperfine --style none --runs "$map_runs" --prepare "rm -f $map_copy" \
  --export-json "$data/hyperfine.json" \
  "$bin/vadrel-map layers $map_sdf $map_gpkg --overwrite" \
  "ogr2ogr -f GPKG $map_copy $map_gpkg" \
  "ogr2ogr -f GPKG -lco SPATIAL_INDEX=NO $map_copy $map_gpkg"
python3 bench/results.py "$results" timing \
  "map layers $map_size: vadrel-map / ogr2ogr -f GPKG copy" 0.5 "$data/hyperfine.json" 0 1
python3 bench/results.py "$results" timing \
  "map layers floor: ogr2ogr copy without spatial indexes / ogr2ogr copy" - \
  "$data/hyperfine.json" 2 1
declare -A map_kib
for size in "${map_sizes[@]}"; do
  map_kib[$size]=$(peak_kib 1 "$bin/vadrel-map" layers "$data/export-$size.sdf" \
    "$data/map-$size.gpkg" --overwrite)
  python3 bench/results.py "$results" memory "peak memory, map layers $size / 64 MiB" 1 \
    "${map_kib[$size]}" 65536
done
python3 bench/results.py "$results" memory \
  "peak memory, map layers ${map_sizes[-1]} / ${map_sizes[0]} (flat)" 1.1 \
  "${map_kib[${map_sizes[-1]}]}" "${map_kib[${map_sizes[0]}]}"
rm -f "$map_copy"
python3 bench/results.py "$results" memory "peak memory, ogr2ogr copy $map_size / 64 MiB" - \
  "$(peak_kib 1 ogr2ogr -f GPKG "$map_copy" "$map_gpkg")" 65536
rm -f "$map_copy" "$data"/map-*.gpkg

bench/flood.sh --rows "$results" "${flood_options[@]}"
bench/scaling.sh --rows "$results" "${flood_options[@]}"

if ((micro)); then
  echo "== micro-benchmarks"
  "$bin/micro_bench" --benchmark_min_time=0.5
fi

echo
status=0
python3 bench/results.py "$results" table | tee "$data/results.md" || status=1
exit $status
