#!/bin/sh
# Runs one libFuzzer target for a bounded time.
#   run_fuzzer.sh FUZZER SEED_CORPUS WORK_FOLDER [SECONDS]
# New inputs go to WORK_FOLDER/corpus; a crashing or sanitizer-failing input is kept in
# WORK_FOLDER/artifacts and the script fails.
# The mutations follow a fixed, printed seed, so that a run from a fresh tree can be repeated
# input for input; WAVORIUM_FUZZ_SEED chooses another, and 0 draws one (for longer searches).
set -eu
fuzzer=$1
seeds=$2
work=$3
seconds=${4:-30}
seed=${WAVORIUM_FUZZ_SEED:-1}
mkdir -p "$work/corpus" "$work/artifacts" "$seeds"
exec "$fuzzer" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
