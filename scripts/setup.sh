#!/usr/bin/env bash
# Installs the Debian packages that building and testing chset need, when missing.
set -euo pipefail
packages=(cmake make g++ pkg-config groff-base libgtest-dev libgmock-dev libbenchmark-dev libunistring-dev icu-devtools)
# Detection of an input's encoding asks libuchardet's language models; the
# benchmark of detection compares with its command.
packages+=(libuchardet-dev uchardet)
# The transliteration table is held against Text::Unidecode, among others.
packages+=(libtext-unidecode-perl)
# The single-byte tables are held against the POSIX charmaps of the C
# library's locale data (mapping data only; the build never reads them).
packages+=(locales)
# The locale conventions of //TRANSLIT are tested in locales built from its sources.
packages+=(locales)
# The whole-program benchmark (bench/run.py): timing, peak memory, and the
# translated messages that its corpus is made from.
packages+=(hyperfine time gettext)
# The fuzz targets build with clang and its libFuzzer runtime.
packages+=(clang libclang-rt-dev)
# fuzz_icu holds the library against ICU's converters (a test-only dependency).
packages+=(libicu-dev)
command -v python3 >/dev/null 2>&1 || packages+=(python3)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
