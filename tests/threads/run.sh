#!/usr/bin/env bash
# Builds the library with ThreadSanitizer and runs the multi-threaded
# conversion test against it.  Fails on any report or wrong result.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j"${CHSET_JOBS:-8}" --target libchset_static >/dev/null
"${CXX:-c++}" -std=c++20 -fsanitize=thread -O1 -g -Iinclude tests/threads/threads.cpp \
  "$build/libchset.a" -luchardet -o "$build/threads" -pthread
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$build/threads"
echo "threads: no ThreadSanitizer report, every result as alone"
