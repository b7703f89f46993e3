#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60),
# starting from the committed seeds in fuzz/corpus/<target>/, and reports
# the executions of each.  A finding leaves its input in fuzz/findings/ and
# makes the script fail.
#
# Seeds named *.open are minimised inputs of findings already reported to
# their owner and not yet mended: each is replayed on its own and listed as
# OPEN (or as mended, once it passes: then drop the suffix, so that it guards
# against the fault's return like any other seed).
#
# CHSET_FUZZ_SEED fixes libFuzzer's random seed (default 0: a fresh one), so
# that a short run gives the same result every time until the code changes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHSET_FUZZ=ON >/dev/null
cmake --build "$build" -j"${CHSET_JOBS:-8}" --target $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//') >/dev/null
mkdir -p fuzz/findings
status=0
for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then
    find "fuzz/corpus/$name" -maxdepth 1 -type f ! -name '*.open' -exec cp {} "$corpus/" \;
  fi
  log=$(mktemp)
  if "$build/fuzz/$name" -max_total_time="$seconds" -artifact_prefix="fuzz/findings/$name-" \
       -seed="${CHSET_FUZZ_SEED:-0}" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$name: $runs executions in ${seconds}s, no finding"
  else
    echo "$name: FINDING"; grep -v '^#\|^INFO\|^ *"' "$log" | tail -n 40; status=1
  fi
  rm -rf "$corpus" "$log"
  for open in "fuzz/corpus/$name"/*.open; do
    [ -e "$open" ] || continue
    if "$build/fuzz/$name" "$open" >/dev/null 2>&1; then
      echo "$name: $(basename "$open") passes now: rename it without .open"
    else
      echo "$name: OPEN $(basename "$open")"
    fi
  done
done
exit $status
