#!/usr/bin/env bash
# Runs one libFuzzer program (called by test.sh, several at a time): first
# every kept seed once, however long that takes, so each past finding stays
# checked; then seconds of fresh mutation: KR_FUZZ_EACH where it is set, else
# the program's line of the table KR_FUZZ_TABLE names (scripts/fuzz-seconds.tsv),
# else 60. A single allocation over
# malloc_limit_mb, a resident size over rss_limit_mb or one input taking
# longer than KR_FUZZ_INPUT_SECONDS (10) is a finding: the total time is
# only checked between inputs.
# The mutations follow a fixed seed (KR_FUZZ_SEED, 1; 0 lets libFuzzer pick
# one), so the test command finds the same inputs on every machine: a slower
# machine runs a prefix of what a faster one ran. Searching for new faults
# is a separate run with other seeds and longer budgets.
set -uo pipefail
f="$1"
dir="$KR_FUZZ_DIR"
name=$(basename "$f")
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
seeds=""
[ -f "$dir/fuzz-corpora/$name" ] && seeds=$(cat "$dir/fuzz-corpora/$name")
# A target may set tighter limits in <name>.limits beside its corpus
# (fuzz/corpus_<name>/): lines of rss_limit_mb=N or malloc_limit_mb=N.
rss_mb=512 malloc_mb=256
if [ -n "$seeds" ]; then
    corpus_name=$(basename "$seeds")
    limits="$(dirname "$seeds")/${corpus_name#corpus_}.limits"
    if [ -f "$limits" ]; then
        while IFS='=' read -r key value || [ -n "$key" ]; do
            [[ "$value" =~ ^[0-9]+$ ]] || continue
            case "$key" in
                rss_limit_mb) rss_mb=$value ;;
                malloc_limit_mb) malloc_mb=$value ;;
            esac
        done <"$limits"
    fi
fi
# A smaller quarantine of freed memory keeps the resident size near the
# target's own, so the RSS limit measures the reader, not the sanitizer.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64"
fuzz() {
    "$f" -seed="${KR_FUZZ_SEED:-1}" -timeout="${KR_FUZZ_INPUT_SECONDS:-10}" -rss_limit_mb="$rss_mb" -malloc_limit_mb="$malloc_mb" \
        -print_final_stats=0 -artifact_prefix="$dir/$name-" "$@" >>"$dir/$name.log" 2>&1
}
each="${KR_FUZZ_EACH:-}"
if [ -z "$each" ] && [ -n "${KR_FUZZ_TABLE:-}" ]; then
    each=$(awk -v n="$name" '$1 == n && $2 ~ /^[0-9]+$/ { print $2 }' "$KR_FUZZ_TABLE")
fi
each="${each:-60}"
: >"$dir/$name.log"
# The mutation run reads the seeds again first: its time starts after them.
t0=$SECONDS
if { [ -z "$seeds" ] || fuzz -runs=0 "$seeds"; } && replay=$((SECONDS - t0)) &&
        fuzz -max_total_time=$((each + replay)) "$corpus" ${seeds:+"$seeds"}; then
    echo "=== fuzz: $name passed (seeds ${replay} s, ${each} s of mutation)"
else
    tail -40 "$dir/$name.log"
    echo "=== fuzz: $name FAILED"
    exit 1
fi
