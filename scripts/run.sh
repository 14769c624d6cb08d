#!/usr/bin/env bash
# Sets up, builds and starts Brimvale (under a virtual display when there is no screen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/brimvale
fi
exec build/brimvale
