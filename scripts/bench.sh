#!/usr/bin/env bash
# The benchmarks: builds the release configuration (as the main job does)
# and runs its benchmark programs, then prints the project's times beside
# its peers' (ratio = peer time / project time; above 1 the project is
# faster).
#
#   bash scripts/bench.sh [--headline | --full] [benchmark options...]
#
# By default every benchmark program runs in the quick mode and the table
# holds every pair of the bench/pairs.tsv files. --headline runs only the
# comparisons of scripts/headline.tsv, in the quick mode, from the programs
# that hold them (the main job's table). --full measures every benchmark in
# full (the pen benchmarks alone take about half an hour then). Options
# after the mode go to every benchmark program.
#
# The quick mode runs each benchmark briefly and the program-level ones on
# short strokes. KR_BENCH_QUICK, set in it, tells the heavy benchmarks to
# register only the runs the ratio table pairs and the others at their
# smaller sizes, to take fewer rounds and repetitions and to shorten
# untimed checks; the few pairs whose peers take minutes run only in full,
# and the table says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$KR_ROOT/scripts/notices.sh"

mode=quick
case "${1:-}" in
    --headline) mode=headline; shift ;;
    --full) mode=full; shift ;;
    --quick) shift ;;
    --help|-h) sed -n '2,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac

dir="$KR_ROOT/build/release"
if [ "${KR_BENCH_NO_BUILD:-0}" != 1 ]; then
    bash "$KR_ROOT/scripts/setup.sh"
    # Warnings fail the build: only this optimised build sees the optimiser's.
    kr_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DKR_BUILD_TESTS=OFF -DKR_WERROR=ON
    cmake --build "$dir" --parallel "$KR_JOBS"
fi

if [ "$mode" = full ]; then
    min_time="${KR_BENCH_MIN_TIME:-0.5}"
    unset KR_BENCH_QUICK
else
    # The headline's few runs can take a longer look each.
    if [ "$mode" = headline ]; then min_time="${KR_BENCH_MIN_TIME:-0.2}"; else min_time="${KR_BENCH_MIN_TIME:-0.01}"; fi
    export KR_BENCH_QUICK=1
    # 20 strokes of 1,000 samples, page strokes of 60 samples (percentiles
    # over at least 50 events, so that a p99 is not the slowest of a
    # handful) and pages of 200 curves.
    export QUILLCRAFT_BENCH_STROKES="${QUILLCRAFT_BENCH_STROKES:-20}"
    export QUILLCRAFT_BENCH_PAGE_SAMPLES="${QUILLCRAFT_BENCH_PAGE_SAMPLES:-60}"
    export QUILLCRAFT_BENCH_CURVES="${QUILLCRAFT_BENCH_CURVES:-200}"
fi

# The libraries' notices go to a log (the caller's, KR_NOTICES, when given).
notices="${KR_NOTICES:-$dir/library-notices.log}"
[ -n "${KR_NOTICES:-}" ] || : > "$notices"
json="$dir/bench-json"
rm -rf "$json"; mkdir -p "$json"
status=0
times=()
console="$dir/bench-headline.log"
[ "$mode" != headline ] || : > "$console"

# run_program <program path> [filter]
run_program() {
    local b="$1" filter="${2:-}" name
    name=$(basename "$b")
    local args=(--benchmark_min_time="$min_time" --benchmark_out="$json/$name.json" --benchmark_out_format=json)
    [ -n "$filter" ] && args+=(--benchmark_filter="$filter")
    local started ran
    started=$(date +%s)
    # from the build folder, where the sources' relative names resolve
    set +e
    if [ "$mode" = headline ]; then
        # The table says it all; the programs' own lines go to a log.
        echo "=== $name"
        (cd "$dir" && "$b" "${args[@]}" "${extra[@]}") >>"$console" 2>&1
        ran=$?
    else
        echo "=== $name"
        (cd "$dir" && "$b" "${args[@]}" "${extra[@]}") 2>&1 | kr_quiet "$notices"
        ran=${PIPESTATUS[0]}
    fi
    set -e
    times+=("$(( $(date +%s) - started )) $name")
    if [ "$ran" != 0 ]; then
        echo "=== $name FAILED"; status=1
    fi
}

# A run name as a filter: the iteration and repetition counts, which the
# quick mode lowers, left open; everything else literal.
as_filter() {
    printf '%s' "$1" | sed -e 's/[][\\.^$*+?(){}|]/\\&/g' \
        -e 's#/iterations:[0-9]*#/iterations:[0-9]+#g' -e 's#/repeats:[0-9]*#/repeats:[0-9]+#g'
}

extra=("$@")
started=$(date +%s)
if [ "$mode" = headline ]; then
    table="$KR_ROOT/scripts/headline.tsv"
    # The programs in the order the list first names them, each with the
    # runs it is asked for.
    mapfile -t programs < <(grep -v '^#' "$table" | awk -F'\t' 'NF >= 4 && !seen[$1]++ { print $1 }')
    for p in "${programs[@]}"; do
        path=$(find "$dir/src" "$dir/platform" "$dir/host" -type f -name "$p" -perm -u+x 2>/dev/null | head -1)
        if [ -z "$path" ]; then
            echo "=== $p was not built"; status=1; continue
        fi
        filter=""
        while IFS=$'\t' read -r program _ ours peer _goal; do
            [ "$program" = "$p" ] || continue
            for run in "$ours" "$peer"; do
                filter="${filter:+$filter|}$(as_filter "$run")"
            done
        done < <(grep -v '^#' "$table")
        run_program "$path" "^($filter)\$"
    done
else
    for b in $(find "$dir/src" "$dir/platform" "$dir/host" -type f -name '*_bench' -perm -u+x 2>/dev/null | sort); do
        run_program "$b"
    done
fi
echo
echo "=== benchmark programs by wall time (all: $(( $(date +%s) - started )) s)"
printf '%s\n' "${times[@]}" | sort -rn | head -8 | awk '{ printf "    %5d s  %s\n", $1, $2 }'
kept=$(wc -l < "$notices")
[ "$kept" = 0 ] || echo "    ($kept lines of library notices are in $notices)"
[ "$mode" != headline ] || echo "    (the programs' own output is in $console)"

echo
echo "=== project against peers (ratio = peer time / project time; above 1 the project is faster)"
if [ "$mode" = headline ]; then
    python3 "$KR_ROOT/scripts/bench_table.py" "$json" "$KR_ROOT" --pairs "$KR_ROOT/scripts/headline.tsv"
    echo "(every benchmark: bash scripts/bench.sh; measured in full: bash scripts/bench.sh --full)"
else
    python3 "$KR_ROOT/scripts/bench_table.py" "$json" "$KR_ROOT"
fi
exit $status
