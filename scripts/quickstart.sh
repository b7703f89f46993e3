#!/usr/bin/env bash
# Installs what is missing, builds chset, and converts a line of text both ways.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
printf 'Grüße, naïve café\n' | ./build/chset -f UTF-8 -t UTF-16LE | ./build/chset -f UTF-16LE -t ISO-8859-1 | ./build/chset -f ISO-8859-1 -t UTF-8
