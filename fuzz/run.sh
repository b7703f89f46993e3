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
# CHSET_FUZZ_SKIP_OPEN=1 leaves out of fuzz_convert the source encodings of
# its open findings (they are listed as skipped), so that a short run looks
# for new faults; the open seeds are replayed all the same.
# CHSET_FUZZ_ONLY names the one target to build and run (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHSET_FUZZ=ON >/dev/null
cmake --build "$build" -j"${CHSET_JOBS:-8}" --target $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//') >/dev/null
mkdir -p fuzz/findings
status=0
if [ "${CHSET_FUZZ_SKIP_OPEN:-0}" = 1 ]; then
  # The source name follows the four leading bytes of a seed that names its pair.
  skip=$(for open in fuzz/corpus/fuzz_convert/*.open; do
           [ -e "$open" ] || continue
           tail -c +5 "$open" | tr '\0' '\n' | head -n 1
         done | sort -u | paste -sd, -)
  if [ -n "$skip" ]; then
    export CHSET_FUZZ_SKIP_SOURCES=$skip
    echo "fuzz_convert: skipping the sources of open findings: $skip"
  fi
fi
for src in fuzz/${CHSET_FUZZ_ONLY:-fuzz_*}.cpp; do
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
    if CHSET_FUZZ_SKIP_SOURCES= "$build/fuzz/$name" "$open" >/dev/null 2>&1; then
      echo "$name: $(basename "$open") passes now: rename it without .open"
    else
      echo "$name: OPEN $(basename "$open")"
    fi
  done
done
exit $status
