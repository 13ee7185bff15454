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
# Notices the libraries print for their developers (the raster engine's
# "WQM: " lines, the curve model's solver line, the pen reader's log, the
# TIFF library's warnings, the offscreen platform's) go to a log beside
# the results, not to the terminal.
notices="$dir/library-notices.log"
: > "$notices"
quiet() {
    awk -v sink="$notices" '
        function notice(l) { print l >> sink; fflush(sink) }
        /^ solverMgr->registerSolver $/ { if (blank) notice(""); blank = 0; notice($0); next }
        blank { print ""; blank = 0 }
        /^$/ { blank = 1; next }
        /^WQM: / || /^This plugin does not support / || /^QStandardPaths: / ||
        /^\[[0-9.]+ [0-9:]+\] \[[0-9]+\] (SEVERE|WARNING|INFO|DEBUG) / ||
        /^TIFF[A-Za-z]*: / || /: Not a TIFF or MDI file, bad magic number / { notice($0); next }
        { print; fflush() }
        END { if (blank) print "" }'
}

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
        # In a process group of its own, so that a demo that never ends
        # (a dialog the script's player missed) goes whole, Xvfb with it.
        setsid bash "$KR_ROOT/scripts/demo.sh" "$dir" "$KR_ROOT/build/demo" &
        demo=$!
        for _ in $(seq "${KR_DEMO_SECONDS:-300}"); do kill -0 "$demo" 2>/dev/null || break; sleep 1; done
        if kill -0 "$demo" 2>/dev/null; then
            kill -- -"$demo" 2>/dev/null || true
            echo "=== the demo did not end within ${KR_DEMO_SECONDS:-300} s (see $KR_ROOT/build/demo/quillcraft.log)"
            status=1
        fi
        wait "$demo" || status=1
    fi
    out="$dir/runner-out"
    rm -rf "$out"; mkdir -p "$out"
    echo "=== runner"
    set +e
    "$dir/host/KernelRun/runner" --config "$KR_ROOT/host/KernelRun/runner.config.xml" \
            --out "$out" --dump-tree "$out/extension-tree.txt" 2>&1 | quiet
    ran=${PIPESTATUS[0]}
    set -e
    if [ "$ran" != 0 ]; then
        echo "=== runner FAILED"; status=1
    fi
fi

# The quick mode (the default) runs each benchmark briefly and the
# program-level ones on short strokes; KR_BENCH_FULL=1 measures in full
# (the pen benchmarks alone take about half an hour then). KR_BENCH_QUICK,
# set in the quick mode, tells the heavy benchmarks to register only the
# runs the ratio table pairs and the others at their smaller sizes, to take
# fewer rounds and repetitions and to shorten untimed checks; the few pairs
# whose peers take minutes run only in full, and the table says so.
if [ "${KR_BENCH_FULL:-0}" = 1 ]; then
    min_time="${KR_BENCH_MIN_TIME:-0.5}"
    unset KR_BENCH_QUICK
else
    min_time="${KR_BENCH_MIN_TIME:-0.01}"
    export KR_BENCH_QUICK=1
    # 20 strokes of 1,000 samples, page strokes of 40 samples (the
    # whole-page redraw of a 4096x4096 page takes about 0.2 s a sample) and
    # pages of 200 curves.
    export QUILLCRAFT_BENCH_STROKES="${QUILLCRAFT_BENCH_STROKES:-20}"
    export QUILLCRAFT_BENCH_PAGE_SAMPLES="${QUILLCRAFT_BENCH_PAGE_SAMPLES:-40}"
    export QUILLCRAFT_BENCH_CURVES="${QUILLCRAFT_BENCH_CURVES:-200}"
fi
json="$dir/bench-json"
rm -rf "$json"; mkdir -p "$json"
bench_start=$(date +%s)
times=()
for b in $(find "$dir/src" "$dir/platform" "$dir/host" -type f -name '*_bench' -perm -u+x 2>/dev/null | sort); do
    name=$(basename "$b")
    echo "=== $name"
    started=$(date +%s)
    # from the build folder, where the sources' relative names resolve
    set +e
    (cd "$dir" && "$b" --benchmark_min_time="$min_time" \
            --benchmark_out="$json/$name.json" --benchmark_out_format=json "$@") 2>&1 | quiet
    ran=${PIPESTATUS[0]}
    set -e
    times+=("$(( $(date +%s) - started )) $name")
    if [ "$ran" != 0 ]; then
        echo "=== $name FAILED"; status=1
    fi
done
echo
echo "=== benchmark programs by wall time (all: $(( $(date +%s) - bench_start )) s)"
printf '%s\n' "${times[@]}" | sort -rn | head -8 | awk '{ printf "    %5d s  %s\n", $1, $2 }'
kept=$(wc -l < "$notices")
[ "$kept" = 0 ] || echo "    ($kept lines of library notices are in $notices)"

# Where the system stands against its peers, at a glance.
echo
echo "=== project against peers (ratio = peer time / project time; above 1 the project is faster)"
python3 "$KR_ROOT/scripts/bench_table.py" "$json" "$KR_ROOT"
exit $status
