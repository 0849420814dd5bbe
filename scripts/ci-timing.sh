#!/usr/bin/env bash
# Times a clean CI run the way the smallest CI machine meets it: a fresh clone of the
# committed HEAD, pinned to two cores, with an empty compiler cache. Prints when each step
# of the run began, the total, and where the run's log and build trees are kept.
#   scripts/ci-timing.sh [cores]        (cores as taskset takes them; default 0,1)
# Needs the packages scripts/test.sh installs; run it on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."

cores="${1:-0,1}"
work="$(mktemp -d /tmp/wavorium-ci-timing.XXXXXX)"
git clone -q --no-hardlinks "$PWD" "$work/src"
mkdir "$work/ccache"
echo "Clean run of $(git rev-parse --short HEAD) on cores $cores in $work"

start=$(date +%s)
status=0
CI=true CCACHE_DIR="$work/ccache" taskset -c "$cores" bash "$work/src/.ci/run" </dev/null 2>&1 |
    while IFS= read -r line; do
        printf '%5d %s\n' $(($(date +%s) - start)) "$line"
    done >"$work/ci.log" || status=$?
total=$(($(date +%s) - start))

# The steps, the test summaries and the compile totals of both trees.
grep -E '^ *[0-9]+ (== |[0-9]+% tests passed)' "$work/ci.log" || true
for tree in build build-asan; do
    log="$work/src/$tree/.ninja_log"
    [[ -f "$log" ]] || continue
    awk -v tree="$tree" 'NR > 1 { s += $2 - $1; n++ }
        END { printf "%s: %d steps, %.1f CPU-minutes of steps\n", tree, n, s / 60000 }' "$log"
done
printf 'Total: %d:%02d (exit %d); log: %s/ci.log\n' $((total / 60)) $((total % 60)) "$status" "$work"
exit "$status"
