#!/usr/bin/env bash
# Configures and builds into the given folder (default build/), staging the installation
# tree in <build>/install. Extra arguments go to CMake's configure step. WAVORIUM_TARGET
# builds one target (and what it needs) instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true

export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$PWD"
# Precompiled headers: the cache keys on their contents, not on their build times.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# On a miss the compiler's own dependency file names the headers; the default mode runs the
# preprocessor once more per file for that, 0.4 to 0.8 s of each file that reads JUCE.
export CCACHE_DEPEND=true
jobs="${WAVORIUM_JOBS:-$(nproc)}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
target=()
if [[ -n "${WAVORIUM_TARGET:-}" ]]; then
    target=(--target "$WAVORIUM_TARGET")
fi
cmake --build "$build_dir" --parallel "$jobs" "${target[@]}"
