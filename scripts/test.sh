#!/usr/bin/env bash
# Sets up, builds and runs every test offscreen through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Every C++ file as .clang-format writes it (clang-format 14; scripts/format.sh formats them).
if [ "${BRIMVALE_FORMAT_CHECK:-1}" = 1 ]; then
  scripts/format.sh --check
fi
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
