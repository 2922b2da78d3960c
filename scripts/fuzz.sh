#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ as libFuzzer binaries (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/, then runs
# each in turn, one process at a time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   run each target (default: all) for
#                                           SECONDS (default 60)
#   scripts/fuzz.sh --merge [TARGET...]     add to fuzz/corpus/TARGET the fewest
#                                           inputs found so far that reach code
#                                           (edges) the committed corpus does not
# The committed corpus fuzz/corpus/TARGET is read, never written: new inputs go
# to build-fuzz/corpus/TARGET. A fault stops the run with status 1 and its
# input in build-fuzz/artifacts/TARGET/; keep it in fuzz/corpus/TARGET once
# mended, so that CTest replays it. Extra libFuzzer flags: FUZZ_FLAGS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=$root/build-fuzz

merge=0
seconds=60
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

scripts/install-packages.sh clang libfuzzer-14-dev g++ cmake ninja-build pkg-config \
  libxml2-dev libxslt1-dev libgdal-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIVER_FUZZ=ON -DRIVER_BUILD_GUI=OFF -DRIVER_BUILD_TESTS=OFF >/dev/null
fi
# One job per core, with a line per step, as scripts/setup.sh builds.
export NINJA_STATUS=${NINJA_STATUS:-"[%f/%t %es] "}
cmake --build "$build_dir" --target fuzzers --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for binary in "$build_dir"/bin/fuzz_*; do targets+=("${binary##*/fuzz_}"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# What the system libraries keep for the life of the process (fontconfig's
# caches, once text is drawn) is no leak of a target's.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
for name in "${targets[@]}"; do
  binary=$build_dir/bin/fuzz_$name
  found=$build_dir/corpus/$name
  mkdir -p "$found" "$build_dir/artifacts/$name"
  if ((merge)); then
    echo "== merging new inputs of $name into fuzz/corpus/$name"
    # Edges only, not hit counts: the committed corpus stays small.
    "$binary" -merge=1 -use_counters=0 "$root/fuzz/corpus/$name" "$found" </dev/null
    continue
  fi
  flags=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$build_dir/artifacts/$name/")
  [ -f "fuzz/$name.dict" ] && flags+=(-dict="$root/fuzz/$name.dict")
  echo "== fuzzing $name for $seconds s"
  # shellcheck disable=SC2086  # FUZZ_FLAGS holds several flags
  "$binary" "${flags[@]}" ${FUZZ_FLAGS:-} "$found" "$root/fuzz/corpus/$name" </dev/null
done
