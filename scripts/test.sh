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
# The tests' own PostgreSQL server, stopped however the run ends; one that does not start fails the run.
# Under /tmp, which the server's own account can reach when this runs as root.
pgcluster=$(mktemp -d /tmp/brimvale-pg.XXXXXX)
repo=$(pwd)
trap '"$repo/scripts/pgcluster.sh" stop "$pgcluster"' EXIT
scripts/pgcluster.sh start "$pgcluster"
# shellcheck source=/dev/null
. "$pgcluster/env"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
