#!/usr/bin/env bash
# The open-ended search for new faults, apart from the test command: each
# fuzz program of the sanitizer build mutates from its kept seeds for a time,
# from a seed of libFuzzer's choosing, J programs at a time. An input that
# makes a program fail (a crash, a sanitizer report, a leak, an input over
# the time or memory limits) is copied into that program's seed corpus in
# the tree (fuzz/corpus_<name>/finding-<sha1>) and named; mend the fault,
# and the test command replays the input from then on.
#
#   bash scripts/fuzz-search.sh [--seconds S] [--jobs J] [program-name ...]
#
# S is 600 unless told, J the number of cores; no names, every program. The
# sanitizer build must exist (bash scripts/test.sh makes it). Exits 1 when
# something was found.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

seconds=600 jobs="$KR_JOBS" names=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --help|-h) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "fuzz-search: unknown option $1" >&2; exit 2 ;;
        *) names+=("$1"); shift ;;
    esac
done
dir="$KR_ROOT/build/asan"
[ -d "$dir/fuzz-corpora" ] || { echo "fuzz-search: no sanitizer build in $dir (bash scripts/test.sh)" >&2; exit 2; }

programs=()
while IFS= read -r p; do
    n=$(basename "$p")
    if [ ${#names[@]} -eq 0 ] || printf '%s\n' "${names[@]}" | grep -qx "$n"; then programs+=("$p"); fi
done < <(find "$dir" -type f -name '*_fuzz_*' -perm -u+x -not -path '*/CMakeFiles/*' | LC_ALL=C sort)
[ ${#programs[@]} -gt 0 ] || { echo "fuzz-search: no such fuzz program" >&2; exit 2; }

out=$(mktemp -d "$dir/fuzz-search.XXXXXX")
echo "=== fuzz search: ${#programs[@]} programs, $seconds s each, $jobs at a time (logs in $out)"
search_one() {
    local f="$1" name seeds work
    name=$(basename "$f")
    seeds=$(cat "$dir/fuzz-corpora/$name" 2>/dev/null || true)
    work="$out/$name"; mkdir -p "$work/new"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64" \
        "$f" -seed=0 -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=256 -max_total_time="$seconds" \
        -artifact_prefix="$work/" "$work/new" ${seeds:+"$seeds"} >"$work/log" 2>&1 || true
    local found=0 a sum
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
        [ -f "$a" ] || continue
        found=1
        if [ -n "$seeds" ]; then
            sum=$(sha1sum "$a" | cut -c1-16)
            cp "$a" "$seeds/finding-$sum"
            echo "=== fuzz search: $name found $(basename "$a" | cut -d- -f1): kept as $seeds/finding-$sum"
        else
            echo "=== fuzz search: $name found $a (it has no seed corpus to keep it in)"
        fi
        grep -m1 -E 'ERROR|SUMMARY|runtime error' "$work/log" | sed 's/^/    /' || true
    done
    [ "$found" = 0 ] && echo "=== fuzz search: $name: nothing in $seconds s"
    return $found
}
export -f search_one
export dir out seconds
status=0
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'search_one "$1"' _ {} || status=1
exit $status
