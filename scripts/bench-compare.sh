#!/usr/bin/env bash
# What a change costs: the main command's table (scripts/headline.tsv) of
# this tree and of BASE, run alternately on this machine, and each row's
# ratio with its spread.
#
#   bash scripts/bench-compare.sh BASE [--rounds N]
#
# BASE is any commit. Its tree is laid out in build/compare/base-<commit>
# (git archive, no checkout of this tree is touched) and built there in its
# own release folder from the shared compiler cache, as this tree is in
# build/release. Then N rounds (5 unless told; at least 3) each run BASE's
# table and this tree's, in turns starting with BASE, so that the machine's
# drift falls on both alike. The table printed: each row's project figure
# (p50 and p99 an event for the desktop's rows, the time otherwise), the
# median of the rounds for BASE and for this tree, their ratio (this tree
# over BASE: above 1 slower) and each side's spread (the half-range of its
# rounds over its median). A figure is "slower" where every round of this
# tree is slower than every round of BASE, "faster" the other way round,
# "same" where their rounds overlap. The rounds' JSON and logs stay in
# build/compare/rounds/, the builds' output in build/compare/*.log.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

usage() { sed -n '2,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }
base="" rounds=5
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds="${2:?--rounds needs a number}"; shift 2 ;;
        --help|-h) usage; exit 0 ;;
        -*) echo "bench-compare: unknown option $1" >&2; usage >&2; exit 2 ;;
        *) [ -z "$base" ] || { echo "bench-compare: one BASE only" >&2; exit 2; }; base="$1"; shift ;;
    esac
done
[ -n "$base" ] || { usage >&2; exit 2; }
[[ "$rounds" =~ ^[0-9]+$ ]] && [ "$rounds" -ge 3 ] || { echo "bench-compare: --rounds wants 3 or more" >&2; exit 2; }
commit=$(git -C "$KR_ROOT" rev-parse --verify --quiet "$base^{commit}") ||
    { echo "bench-compare: $base names no commit" >&2; exit 2; }

bash "$KR_ROOT/scripts/setup.sh"

out="$KR_ROOT/build/compare"
base_tree="$out/base-${commit:0:12}"
if [ ! -f "$base_tree/.complete" ]; then
    rm -rf "$base_tree"; mkdir -p "$base_tree"
    git -C "$KR_ROOT" archive "$commit" | tar -x -C "$base_tree"
    touch "$base_tree/.complete"
fi

# Both built as the main job builds them; each tree's own env.sh points the
# compiler cache's base folder at that tree, so the unchanged sources hit.
build() {  # build <tree>
    (
        cd "$1"
        source scripts/env.sh
        kr_configure "$1/build/release" -DCMAKE_BUILD_TYPE=Release -DKR_BUILD_TESTS=OFF -DKR_WERROR=ON
        cmake --build "$1/build/release" --parallel "$KR_JOBS"
    )
}
echo "=== building BASE (${commit:0:12}) in $base_tree/build/release"
build "$base_tree" >"$out/build-base.log" 2>&1 || { tail -30 "$out/build-base.log"; exit 1; }
echo "=== building this tree in $KR_ROOT/build/release"
build "$KR_ROOT" >"$out/build-head.log" 2>&1 || { tail -30 "$out/build-head.log"; exit 1; }

rm -rf "$out/rounds"; mkdir -p "$out/rounds"
status=0
for i in $(seq 1 "$rounds"); do
    for side in base head; do
        tree="$KR_ROOT"; [ "$side" = base ] && tree="$base_tree"
        echo "=== round $i of $rounds: $side"
        if ! KR_BENCH_NO_BUILD=1 bash "$tree/scripts/bench.sh" --headline >"$out/rounds/$side-$i.log" 2>&1; then
            echo "    (its table reported a failure: $out/rounds/$side-$i.log)"
            status=1
        fi
        mkdir -p "$out/rounds/$side-$i"
        cp "$tree"/build/release/bench-json/*.json "$out/rounds/$side-$i/" 2>/dev/null || true
    done
done

echo
echo "=== this tree against ${commit:0:12}, $rounds rounds alternated (ratio = this tree / BASE: above 1 slower)"
python3 "$KR_ROOT/scripts/bench_compare.py" "$out/rounds" "$rounds" "$KR_ROOT/scripts/headline.tsv" \
    "$base_tree/scripts/headline.tsv" || status=1
exit $status
