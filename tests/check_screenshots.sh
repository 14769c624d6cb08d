#!/usr/bin/env bash
# Runs scripts/screenshots.sh into OUTDIR and checks that every picture the user guide names was written:
# 1024x768, not blank, and no two alike (a click that opened nothing would repeat the picture before it).
# Then checks that a program that shows no window makes the script fail with a picture of the screen.
#
# Usage: tests/check_screenshots.sh OUTDIR        (the program: $BRIMVALE)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: check_screenshots.sh OUTDIR}
rm -rf "$out"
status=0
problem() { echo "FAIL: $*"; status=1; }

if ! bash "$here/scripts/screenshots.sh" "$out/guide"; then
  echo "FAIL: the screenshot script stopped"
  exit 1
fi
mapfile -t names < <(grep -oh 'images/[A-Za-z0-9_-]*\.png' "$here"/docs/guide/*.md | sed 's|^images/||' | sort -u)
[ ${#names[@]} -ge 15 ] || problem "the guide names ${#names[@]} pictures, expected at least 15"
declare -A seen
for name in "${names[@]}"; do
  file=$out/guide/$name
  if [ ! -f "$file" ]; then
    problem "$name was not written"
    continue
  fi
  read -r w h colours signature < <(identify -format '%w %h %k %#\n' "$file")
  [ "$w" = 1024 ] && [ "$h" = 768 ] || problem "$name is ${w}x$h"
  [ "$colours" -gt 64 ] || problem "$name has only $colours colours"
  [ -z "${seen[$signature]:-}" ] || problem "$name shows the same as ${seen[$signature]}"
  seen[$signature]=$name
done

if BRIMVALE=/bin/true bash "$here/scripts/screenshots.sh" "$out/none" > "$out/none.log" 2>&1; then
  problem "the script succeeded on a program that shows no window"
else
  grep -q 'stopped: window' "$out/none.log" || problem "no reason given: $(tail -n 3 "$out/none.log")"
  [ -f "$out/none/failed.png" ] || problem "no picture of the failed step"
fi
[ $status -eq 0 ] && echo "${#names[@]} pictures checked"
exit $status
