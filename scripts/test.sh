#!/usr/bin/env bash
# Sets up, builds and runs every test offscreen through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Every C++ file as .clang-format writes it; off until the tree has been formatted once (scripts/format.sh).
if [ "${BRIMVALE_FORMAT_CHECK:-0}" = 1 ]; then
  scripts/format.sh --check
fi
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
