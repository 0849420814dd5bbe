#!/usr/bin/env bash
# Builds the deliverable, the engine files and the live-change test under the thread
# sanitizer (build-tsan/) and runs the test on every engine: a second thread moves the
# player's knobs while the test's thread renders; a host thread writes and reads the state,
# parameters, their display texts and the program while a chord plays; and the player is
# opened and closed while a second thread moves a knob. Prints the sanitizer's reports, if any, and
# exits non-zero when there are some. Too slow for every CI run; run it after changing how
# threads hand over to the engines.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$PWD"
jobs="${WAVORIUM_JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWAVORIUM_THREAD_SANITIZER=ON -DWAVORIUM_BENCH=OFF -DWAVORIUM_FUZZ=OFF
cmake --build build-tsan --parallel "$jobs" --target wavorium_plugin_live_change_tests

log="build-tsan/tsan-live-changes.log"
WAVORIUM_STAGE_DIR="$PWD/build-tsan/install" VELMORA_NONINTERACTIVE=1 \
    TSAN_OPTIONS="halt_on_error=0 report_signal_unsafe=0 history_size=4" \
    build-tsan/tests/vst_shell/wavorium_plugin_live_change_tests \
    --gtest_filter='*HeldChord*:*ShortNotes*:*HostThread*:*OpenClose*' 2>&1 | tee "$log" | grep -E '^\[ +(OK|FAILED) ' || true
reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
echo "ThreadSanitizer reports: $reports (in $log)"
[[ "$reports" -eq 0 ]]
