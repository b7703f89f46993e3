#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60),
# starting from the committed seeds in fuzz/corpus/<target>/.
# A finding leaves its input in fuzz/findings/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHSET_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//') >/dev/null
mkdir -p fuzz/findings
status=0
for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  log=$(mktemp)
  if "$build/fuzz/$name" -max_total_time="$seconds" -artifact_prefix="fuzz/findings/$name-" \
      -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$name: $runs executions in ${seconds}s, no finding"
  else
    echo "$name: FINDING"; tail -n 30 "$log"; status=1
  fi
  rm -rf "$corpus" "$log"
done
exit $status
