#!/usr/bin/env bash
# Measures the test command the way CI's worst case sees it: a fresh clone,
# 2 cores, 2 build jobs and no compiler cache to read from. Then, in a second
# fresh clone in another folder, the warm case: the same command with the
# cache that the first run filled. Prints wall time per phase and the totals.
#
#   bash scripts/ci-budget.sh [--cold-only] [--cores LIST] [--rev REV]
#
# The cold run reads nothing from the compiler cache (CCACHE_RECACHE): every
# object is compiled anew and only written to a private, initially empty cache
# folder, which costs a few percent; the warm run reads that folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

cores="0,1"
rev="HEAD"
warm=1
while [ $# -gt 0 ]; do
    case "$1" in
        --cold-only) warm=0 ;;
        --cores) cores="$2"; shift ;;
        --rev) rev="$2"; shift ;;
        *) echo "usage: $0 [--cold-only] [--cores LIST] [--rev REV]" >&2; exit 2 ;;
    esac
    shift
done
# One build job per core of the list ("0,1", "0-3", "0,2-3").
jobs=0
IFS=',' read -ra parts <<<"$cores"
for c in "${parts[@]}"; do
    if [[ "$c" == *-* ]]; then jobs=$(( jobs + ${c#*-} - ${c%-*} + 1 )); else jobs=$(( jobs + 1 )); fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kr-ci-budget.XXXXXX")
trap 'rm -rf "$work"' EXIT
cache="$work/ccache"
mkdir -p "$cache"

# run_once <label> <clone folder> <extra env...>
run_once() {
    local label="$1" clone="$2"; shift 2
    git clone -q --no-hardlinks "$here" "$clone"
    git -C "$clone" checkout -q "$(git -C "$here" rev-parse "$rev")"
    local log="$work/$label.log" t0 rc=0
    t0=$(date +%s)
    env CI=true KR_JOBS="$jobs" CCACHE_DIR="$cache" "$@" \
        taskset -c "$cores" bash "$clone/scripts/test.sh" >"$log" 2>&1 </dev/null || rc=$?
    local wall=$(( $(date +%s) - t0 ))
    echo
    echo "$label run ($jobs jobs on cores $cores, $(git -C "$clone" rev-parse --short HEAD)): exit $rc"
    grep -E '^=== time ' "$log" | awk '{printf "  %-14s %6d s  (%5.1f min)\n", $3, $4, $4/60}'
    awk -v w="$wall" 'BEGIN{printf "  %-14s %6d s  (%5.1f min)\n", "wall", w, w/60}'
    grep -E 'tests passed|tests failed|FAILED' "$log" | sed 's/^/  /' || true
    cp "$log" "$here/build/ci-budget-$label.log" 2>/dev/null || true
    # Each configuration's ninja log says which targets the build time went
    # to; the slowest 20 objects are printed, the logs kept.
    for cfg in asan m32 tsan optimised; do
        [ -f "$clone/build/$cfg/.ninja_log" ] || continue
        cp "$clone/build/$cfg/.ninja_log" "$here/build/ci-budget-$label-$cfg.ninja_log"
        echo "  slowest $cfg objects (s):"
        awk -F'\t' 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$clone/build/$cfg/.ninja_log" |
            sort -rn | head -20 | sed 's/^/  /'
    done
    rm -rf "$clone/build"
    return $rc
}

mkdir -p "$here/build"
status=0
run_once cold "$work/cold" CCACHE_RECACHE=1 || status=1
if [ "$warm" -eq 1 ]; then
    run_once warm "$work/warm" || status=1
fi
echo
echo "logs: build/ci-budget-*.log, ninja logs build/ci-budget-*.ninja_log"
exit $status
