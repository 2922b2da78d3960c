#!/usr/bin/env bash
# The bash completions, driven as bash drives them: each case sets the words
# of a command line, calls the completion function and compares the replies
# (sorted, joined by "|").
# Usage: completion_test.sh COMPLETIONS_FOLDER (vadrel-map's, written at
# build time from its option tables, is there when it is built)
set -uo pipefail
folder=$(cd "$1" && pwd)
for file in vadrel quillmere vadrel-map; do
    # shellcheck source=/dev/null
    [ "$file" = vadrel-map ] && [ ! -f "$folder/$file" ] || source "$folder/$file"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch river.sdf river.xml jobs.xml wse.xsl
mkdir out

failures=0
# check "EXPECTED" FUNCTION WORD...   (the last word is the one completed)
check() {
    local expected=$1 function=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function" 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|')
    if [ "$got" != "$expected" ]; then
        echo "FAIL: ${COMP_WORDS[*]}|: expected '$expected', got '$got'"
        failures=$((failures + 1))
    fi
}

check '--help|--version|-V|-h' _vadrel vadrel -
check 'river.sdf|river.xml' _vadrel vadrel ri
check 'out' _vadrel Vadrel river.sdf o
check '' _vadrel vadrel river.sdf out.xml r
check '' _vadrel vadrel river.sdf -

check '--help|--keep-whitespace|--load-dtd|--param|--stringparam|--version|-V|-h' \
    _quillmere quillmere -
check '--keep-whitespace|--load-dtd|--param|--stringparam' _quillmere quillmere --load-dtd --
check 'jobs.xml' _quillmere quillmere j
check '0,river.sdf|0,river.xml' _quillmere quillmere 0,ri
check '0,river.xml,wse.xsl' _quillmere Quillmere 0,river.xml,w
check '0,river.xml,wse.xsl,out/' _quillmere quillmere 0,river.xml,wse.xsl,o
check '' _quillmere quillmere --param nam
check '' _quillmere quillmere --stringparam name va
check 'jobs.xml' _quillmere quillmere --stringparam name value j
check '1,jobs.xml' _quillmere quillmere --param n 1 --keep-whitespace 1,j

if ! declare -F _vadrel_map >/dev/null; then
    ((failures == 0)) || exit 1
    echo "bash completion: all cases pass (vadrel-map is not built)"
    exit 0
fi
check '--formats|--help|--version|-V|-h|compare|inundation|layers|plots|project|report' _vadrel_map vadrel-map ''
check 'inundation' _vadrel_map vadrel-map i
check '--format' _vadrel_map vadrel-map layers --fo
check '--config|--crs|--format|--overwrite|--quiet' _vadrel_map vadrel-map layers river.sdf --
check '-dsco' _vadrel_map vadrel-map layers river.sdf -d
check 'GeoJSONSeq' _vadrel_map vadrel-map layers river.sdf out -of GeoJSONS
check '--allow-remote|--chance|--config|--crs|--hazard|--keep-disconnected|--layers|--max-cells|--max-strip-bytes|--no-hillshade|--no-plots|--no-preview|--no-terrain-check|--overwrite|--pac|--page|--profile|--quiet|--report|--report-title|--threads|--velocity|--wse|--wse-interval|--wse-lines|--wse-lines-profile|--z-factor|--zones' \
    _vadrel_map vadrel-map inundation river.xml dem.tif out --
check 'aidr' _vadrel_map vadrel-map inundation river.sdf dem.tif out --hazard a
check 'river.sdf|river.xml' _vadrel_map vadrel-map inundation --hazard uk ri
# The word after --hazard is its scheme unless it is an option.
check '' _vadrel_map vadrel-map inundation --hazard ri
check 'river.sdf|river.xml' _vadrel_map vadrel-map inundation --hazard --wse ri
check '--wse|--wse-interval|--wse-lines|--wse-lines-profile' _vadrel_map vadrel-map inundation river.sdf dem.tif out --hazard --w
check 'river.sdf|river.xml' _vadrel_map vadrel-map layers ri
check 'river.sdf|river.xml' _vadrel_map vadrel-map inundation --profile 'PF 1' ri
check 'FlatGeobuf' _vadrel_map vadrel-map layers river.sdf river.gpkg --format Flat
check 'ESRI\ Shapefile' _vadrel_map vadrel-map layers river.sdf shapes --format ESRI
check '' _vadrel_map vadrel-map layers river.sdf --crs EP
check 'out' _vadrel_map vadrel-map inundation river.sdf dem.tif o
check '' _vadrel_map vadrel-map inundation river.sdf dem.tif ri
check 'river.sdf|river.xml' _vadrel_map vadrel-map inundation --crs EPSG:2235 --z-factor 3 river.sdf ri
check '' _vadrel_map vadrel-map layers river.sdf river.gpkg ri
check 'river.sdf|river.xml' _vadrel_map vadrel-map inundation -co COMPRESS=ZSTD --config A B ri
check 'compare' _vadrel_map vadrel-map co
check '--allow-remote|--config|--csv|--layer|--layer-a|--layer-b|--max-cells|--out|--overwrite|--profile|--profile-a|--profile-b|--quiet|--resolution|--threads' _vadrel_map vadrel-map compare river.sdf river.xml --
check 'river.sdf|river.xml' _vadrel_map vadrel-map compare --profile-a 'PF 1' --layer-b extent --max-cells 2e9 ri
check '' _vadrel_map vadrel-map compare river.sdf river.xml --profile-b P
check 'river.sdf|river.xml' _vadrel_map vadrel-map compare --profile 'PF 1' ri
check 'river.sdf|river.xml' _vadrel_map vadrel-map compare river.sdf --resolution 10 ri
check 'river.sdf|river.xml' _vadrel_map vadrel-map compare river.sdf river.xml --out ri
check '' _vadrel_map vadrel-map compare river.sdf river.xml ri
check '' _vadrel_map vadrel-map compare river.sdf river.xml --layer fl
check 'river.sdf|river.xml' _vadrel_map vadrel-map inundation river.sdf dem.tif out --layers ri
check '--config|--layers|--out|--overwrite|--quiet' _vadrel_map vadrel-map project out --
check 'out' _vadrel_map vadrel-map project o
check '' _vadrel_map vadrel-map project out --out o
check '' _vadrel_map vadrel-map project out o
check '--config|--dpi|--format|--overwrite|--page|--profile|--quiet|--reach' _vadrel_map vadrel-map plots river.sdf out --
check 'a3|a4' _vadrel_map vadrel-map plots river.sdf out --page a
check 'river.sdf|river.xml' _vadrel_map vadrel-map plots --reach Upper ri
check 'out' _vadrel_map vadrel-map plots river.sdf o

((failures == 0)) || exit 1
echo "bash completion: all cases pass"
