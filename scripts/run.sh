#!/usr/bin/env bash
# The main job: builds the release configuration, starts the desktop program
# where there is a display (DISPLAY or WAYLAND_DISPLAY) and otherwise plays
# the demo script under Xvfb (scripts/demo.sh: its page, exports and
# screenshot left in build/demo/) and runs the headless runner (the kernel
# started from its configuration, a document saved through the native file
# filter and opened again), then every benchmark in a quick mode.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$KR_ROOT/scripts/setup.sh"

dir="$KR_ROOT/build/release"
# Warnings fail the build: only this optimised build sees the optimiser's.
kr_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DKR_BUILD_TESTS=OFF -DKR_WERROR=ON
cmake --build "$dir" --parallel "$KR_JOBS"

status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$dir/host/app/quillcraft" ]; then
    echo "=== quillcraft (until its last window closes)"
    if ! "$dir/host/app/quillcraft"; then
        echo "=== quillcraft FAILED"; status=1
    fi
else
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "=== no display (DISPLAY and WAYLAND_DISPLAY are unset): the headless runner instead of quillcraft"
    else
        echo "=== quillcraft was not built (no Qt): the headless runner instead"
    fi
    if [ -x "$dir/host/app/quillcraft" ] && command -v Xvfb >/dev/null; then
        bash "$KR_ROOT/scripts/demo.sh" "$dir" "$KR_ROOT/build/demo" || status=1
    fi
    out="$dir/runner-out"
    rm -rf "$out"; mkdir -p "$out"
    echo "=== runner"
    if ! "$dir/host/KernelRun/runner" --config "$KR_ROOT/host/KernelRun/runner.config.xml" \
            --out "$out" --dump-tree "$out/extension-tree.txt"; then
        echo "=== runner FAILED"; status=1
    fi
fi

min_time="${KR_BENCH_MIN_TIME:-0.01}"
# The program's pen benchmark draws a fixed number of 1,000-sample strokes:
# 1,000 for the full measure (about 25 minutes), fewer in the quick mode.
export QUILLCRAFT_BENCH_STROKES="${QUILLCRAFT_BENCH_STROKES:-50}"
json="$dir/bench-json"
rm -rf "$json"; mkdir -p "$json"
for b in $(find "$dir/src" "$dir/platform" "$dir/host" -type f -name '*_bench' -perm -u+x 2>/dev/null | sort); do
    name=$(basename "$b")
    echo "=== $name"
    # from the build folder, where the sources' relative names resolve
    if ! (cd "$dir" && "$b" --benchmark_min_time="$min_time" \
            --benchmark_out="$json/$name.json" --benchmark_out_format=json "$@"); then
        echo "=== $name FAILED"; status=1
    fi
done

# Where the system stands against its peers, at a glance.
echo
echo "=== project against peers (ratio = peer time / project time; above 1 the project is faster)"
python3 "$KR_ROOT/scripts/bench_table.py" "$json" "$KR_ROOT"
exit $status
