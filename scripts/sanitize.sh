#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and runs every
# test program offscreen; the first report (an error, undefined behaviour or a leak) stops the run. Warnings in src/ are errors in this build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVALE_SANITIZE=ON -DBRIMVALE_BENCHMARKS=OFF > /dev/null
cmake --build build-sanitize -j"$(nproc)"
# Leaks are reported too (LeakSanitizer at each program's exit).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd build-sanitize
# The tests that run windows on an X server of their own load libxkbcommon-x11, which strndup()s a keymap name
# bounded by its length and not ended by a zero: legal, but the strict string checks take it for an overflow
# inside the system library. Those tests run with that one check off.
on_x='^(test_windows|screenshots)$'
# On the file alone: the second run of the programs on the server (label server) is the test script's.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 1200 -E "$on_x" -LE server
ASAN_OPTIONS=${ASAN_OPTIONS/strict_string_checks=1/strict_string_checks=0} \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 1200 -R "$on_x"
