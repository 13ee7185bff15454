#!/usr/bin/env bash
# Runs one libFuzzer program (called by test.sh, several at a time): first
# every kept seed once, so each past finding stays checked; then a fixed
# number of fresh mutations: KR_FUZZ_EACH where it is set, else the
# program's line of the table KR_FUZZ_TABLE names (scripts/fuzz-runs.tsv),
# else 20,000. A single allocation over malloc_limit_mb, a resident size
# over rss_limit_mb or one input taking longer than KR_FUZZ_INPUT_SECONDS
# (10) is a finding.
# The run is the same on every machine: the mutations follow a fixed seed
# (KR_FUZZ_SEED, 1), their number is fixed rather than their time, the
# kept seeds are handed over in the order of their names (each in a folder
# of its own: libFuzzer reads one folder in the file system's order), the
# output corpus is never read back while it runs, and the program's
# addresses are not randomised where the kernel allows it. A slower machine
# takes longer for the same inputs. The open-ended search for new faults,
# with other seeds and budgets, is scripts/fuzz-search.sh.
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
# The same addresses on every run, where personality(2) is allowed.
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "$(uname -m)" -R); fi
fuzz() {
    "${fixed[@]}" "$f" -seed="${KR_FUZZ_SEED:-1}" -reload=0 -purge_allocator_interval=-1 -timeout="${KR_FUZZ_INPUT_SECONDS:-10}" -rss_limit_mb="$rss_mb" -malloc_limit_mb="$malloc_mb" \
        -print_final_stats=0 -artifact_prefix="$dir/$name-" "$@" >>"$dir/$name.log" 2>&1
}
each="${KR_FUZZ_EACH:-}"
if [ -z "$each" ] && [ -n "${KR_FUZZ_TABLE:-}" ]; then
    each=$(awk -v n="$name" '$1 == n && $2 ~ /^[0-9]+$/ { print $2 }' "$KR_FUZZ_TABLE")
fi
each="${each:-20000}"
# One folder a kept seed, in the order of the names.
ordered=()
if [ -n "$seeds" ]; then
    i=0
    while IFS= read -r -d '' s; do
        mkdir "$corpus/seed-$i"
        cp "$s" "$corpus/seed-$i/"
        ordered+=("$corpus/seed-$i")
        i=$((i + 1))
    done < <(find "$seeds" -type f -print0 | LC_ALL=C sort -z)
fi
mkdir "$corpus/new"
: >"$dir/$name.log"
t0=$SECONDS
if { [ -z "$seeds" ] || fuzz -runs=0 "$seeds"; } && replay=$((SECONDS - t0)) &&
        fuzz -runs="$each" "$corpus/new" ${ordered[@]+"${ordered[@]}"}; then
    echo "=== fuzz: $name passed (seeds ${replay} s, $each inputs of mutation in $((SECONDS - t0 - replay)) s)"
else
    tail -40 "$dir/$name.log"
    echo "=== fuzz: $name FAILED"
    exit 1
fi
