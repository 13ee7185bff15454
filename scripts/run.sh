#!/usr/bin/env bash
# The main job: builds the release configuration, starts the desktop program
# where there is a display (DISPLAY or WAYLAND_DISPLAY) and otherwise plays
# the demo script under Xvfb (scripts/demo.sh: its page, exports and
# screenshot left in build/demo/) and runs the headless runner (the kernel
# started from its configuration, a document saved through the native file
# filter and opened again); then the headline comparisons with the peers
# (scripts/bench.sh --headline, under two minutes). Every benchmark:
# bash scripts/bench.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
source "$KR_ROOT/scripts/notices.sh"
bash "$KR_ROOT/scripts/setup.sh"

dir="$KR_ROOT/build/release"
# Warnings fail the build: only this optimised build sees the optimiser's.
kr_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DKR_BUILD_TESTS=OFF -DKR_WERROR=ON
cmake --build "$dir" --parallel "$KR_JOBS"

status=0
# Notices the libraries print for their developers go to a log beside the
# results, not to the terminal (scripts/notices.sh).
notices="$dir/library-notices.log"
: > "$notices"
quiet() { kr_quiet "$notices"; }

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

# Where the system stands against its peers, at a glance.
echo
KR_BENCH_NO_BUILD=1 KR_NOTICES="$notices" bash "$KR_ROOT/scripts/bench.sh" --headline "$@" || status=1
exit $status
