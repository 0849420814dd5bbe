#!/usr/bin/env bash
# Installs what is missing, builds everything, checks the formatting and runs every test:
# the whole suite under a virtual display, then the display-free tests again under the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$PWD"
# Precompiled headers: the cache keys on their contents, not on their build times.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs="${WAVORIUM_JOBS:-$(nproc)}"

echo "== Formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

echo "== Build"
scripts/build.sh build -DWAVORIUM_WERROR=ON

# The sanitizer tree builds only what it runs: the display-free tests and the fuzzers.
# Warnings are errors in the main tree; clang's stricter set stays advisory here.
echo "== Sanitizer build (clang, with the fuzz targets)"
# Engine F's factory library and the compiled JUCE are the main tree's (factory/CMakeLists.txt
# and cmake/WavoriumJuce.cmake say why).
CC=clang CXX=clang++ WAVORIUM_TARGET=wavorium_unit_checks scripts/build.sh build-asan \
    -DWAVORIUM_SANITIZE=ON -DWAVORIUM_FUZZ=ON -DWAVORIUM_GUI=OFF -DWAVORIUM_BENCH=OFF \
    -DWAVORIUM_FACTORY_FROM="$PWD/build/install" -DWAVORIUM_JUCE_FROM="$PWD/build"

# A private virtual display for the GUI and end-to-end tests.
display_number=90
while [[ -e "/tmp/.X11-unix/X$display_number" || -e "/tmp/.X$display_number-lock" ]]; do
    display_number=$((display_number + 1))
done
# -noreset: without it the server resets whenever its last client leaves, and a test that
# connects during the reset is refused.
Xvfb ":$display_number" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY=":$display_number"
for _ in $(seq 50); do
    [[ -e "/tmp/.X11-unix/X$display_number" ]] && break
    sleep 0.1
done

export VELMORA_NONINTERACTIVE=1

echo "== Tests under the sanitizers, and the fuzzers for a bounded time"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -L 'unit|fuzz' --output-on-failure --parallel "$jobs"

echo "== Tests"
ctest --test-dir build --output-on-failure --parallel "$jobs"
