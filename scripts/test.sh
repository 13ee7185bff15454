#!/usr/bin/env bash
# Builds and runs the tests: the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer, which also builds the fuzz programs; the
# benchmarks are built by the main job) and a check that each of its sources
# compiles on its own, the 32-bit build of the deliverables whose
# results depend on word size, the thread tests under ThreadSanitizer, and every
# fuzz program on its seeds and the fixed number of mutations its seeds need
# (scripts/fuzz-runs.tsv), and every test again in the optimised gcc
# build the program ships in. Any failing test,
# sanitizer report or warning of the test builds fails the command.
#
# Each phase prints "=== time <phase> <seconds>"; scripts/ci-budget.sh reads
# those lines. The budget per phase is in docs/conventions.md.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

start=$(date +%s)
# A full disk fails tests in ways that look like faults of their own; say
# first how much room there is.
mkdir -p "$KR_ROOT/build"
free_gb=$(df -Pk "$KR_ROOT/build" | awk 'NR == 2 { printf "%d", $4 / 1048576 }')
echo "=== disk: ${free_gb} GB free beside the builds"
# A run holds up to 5.7 GB in build/ (measured at its peak, the optimised
# tests) and the compiler cache grows by up to 3 GB from empty.
disk_need_gb=10
if [ "$free_gb" -lt "$disk_need_gb" ]; then
    echo "=== disk: WARNING: the builds and tests need about $disk_need_gb GB; expect failures that say 'No space left on device'"
fi
bash "$KR_ROOT/scripts/setup.sh"
echo "=== time setup $(( $(date +%s) - start ))"

status=0

# Test configurations: sources compiled in unity batches, line tables only
# (enough for sanitizer reports with file and line), a fast linker. The
# builds are unoptimised: compiling dominates their time, and -O0 compiles a
# batch of tests in about half the time -O1 takes. Only a 32-bit build whose
# tests must run under an emulator keeps -O1, and the sanitizer build
# compiles the code its tests spend most of their time in at -O1 (the NURBS
# kernel's evaluators, the raster image library: KR_TEST_OPTIMISED and
# KR_TEST_OPTIMISED_SOURCES in cmake/KrTesting.cmake). The sanitizer build
# and the 32-bit build use clang, which compiles them in about 55% and 80%
# of the time gcc takes (the 32-bit build's swapped floats return in SSE
# registers through regcall, gcc's through sseregparm: Base/OS/ByteOrder.h).
# Warnings fail the build (the optimiser's own are the main job's, which
# builds optimised).
test_flags=(-DCMAKE_BUILD_TYPE=Debug -DKR_UNITY=ON -DKR_LINKER=mold -DKR_WERROR=ON)
# The batch size may be tried out from the environment (ci-budget.sh).
[ -n "${KR_UNITY_BATCH:-}" ] && test_flags+=(-DKR_UNITY_BATCH="$KR_UNITY_BATCH")
o0=(-DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" -DCMAKE_C_FLAGS_DEBUG="-g1 -O0")
# The sanitizer build leaves out line tables too (about 9% of its compile
# time): its reports name the functions of every frame, and KR_TEST_LINES=1
# builds it with file and line for a report that needs them.
# Its reports give the innermost 8 frames of a block's allocation and free
# (KR_ASAN_STACK in cmake/KrTesting.cmake); KR_TEST_LINES=1 the whole stacks.
if [ "${KR_TEST_LINES:-0}" = 1 ]; then asan_debug=("${o0[@]}" -DKR_ASAN_STACK=30); else
    asan_debug=(-DCMAKE_CXX_FLAGS_DEBUG="-g0 -O0" -DCMAKE_C_FLAGS_DEBUG="-g0 -O0" -DKR_ASAN_STACK=8); fi
# The 32-bit build leaves out line tables (about 13% of its compile time):
# its failures name file and line through the test framework, and are
# debugged in a build of one's own.
o0_nodebug=(-DCMAKE_CXX_FLAGS_DEBUG="-g0 -O0" -DCMAKE_C_FLAGS_DEBUG="-g0 -O0")
o1_nodebug=(-DCMAKE_CXX_FLAGS_DEBUG="-g0 -O1" -DCMAKE_C_FLAGS_DEBUG="-g0 -O1")

# run_config <name> <test regex or ""> <target list or ""> <cmake args...>
run_config() {
    local name="$1" regex="$2" targets="$3"; shift 3
    local dir="$KR_ROOT/build/$name"
    local t0; t0=$(date +%s)
    echo "=== $name: configure and build"
    # A build directory left by another compiler starts afresh.
    if [ -n "${CXX:-}" ] && [ -f "$dir/CMakeCache.txt" ] &&
        ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/${CXX}\$" "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    kr_configure "$dir" "$@"
    local build_args=()
    for t in $targets; do
        if ninja -C "$dir" -t query "$t" >/dev/null 2>&1; then build_args+=(--target "$t"); fi
    done
    if [ -n "$targets" ] && [ ${#build_args[@]} -eq 0 ]; then
        echo "=== $name: nothing to build"; return
    fi
    # Build what builds (-k 0) and test it: one failing unit does not hide
    # the results of the others.
    if ! cmake --build "$dir" --parallel "$KR_JOBS" "${build_args[@]}" -- -k 0; then
        echo "=== $name: BUILD FAILED"; status=1
    fi
    local t1; t1=$(date +%s)
    echo "=== time $name-build $((t1 - t0))"
    echo "=== $name: test"
    local ctest_args=(--test-dir "$dir" --output-on-failure --parallel "$KR_JOBS")
    [ -n "$regex" ] && ctest_args+=(-R "$regex")
    if ! ctest "${ctest_args[@]}"; then
        status=1
    fi
    local t2; t2=$(date +%s)
    echo "=== time $name-tests $((t2 - t1))"
}

# The fuzz programs come from the sanitizer build, whose libraries carry the
# fuzzer's coverage instrumentation. Each replays its kept seeds and then
# runs the number of mutated inputs its seeds need (scripts/fuzz-runs.tsv:
# the inputs by which a minute from its seeds found 80% of the minute's new
# edges; 20,000 for a program not listed), or KR_FUZZ_RUNS each where that
# is set; J at a time. The inputs are the same on every machine
# (scripts/fuzz-one.sh), so the phase passes or fails alike everywhere; the
# search for new findings runs apart (scripts/fuzz-search.sh).
run_fuzz() {
    local dir="$KR_ROOT/build/asan"
    local t1; t1=$(date +%s)
    local targets=()
    mapfile -t targets < <(find "$dir" -type f -name '*_fuzz_*' -perm -u+x -not -path '*/CMakeFiles/*' | LC_ALL=C sort)
    local n=${#targets[@]}
    if [ "$n" -gt 0 ]; then
        local table="$KR_ROOT/scripts/fuzz-runs.tsv" sum=0 t each
        for t in "${targets[@]}"; do
            each="${KR_FUZZ_RUNS:-$(awk -v n="$(basename "$t")" '$1 == n && $2 ~ /^[0-9]+$/ { print $2 }' "$table")}"
            sum=$(( sum + ${each:-20000} ))
        done
        echo "=== fuzz: $n targets, seeds and ${KR_FUZZ_RUNS:-their own number of} inputs each ($sum in all), $KR_JOBS at a time"
        export KR_FUZZ_DIR="$dir" KR_FUZZ_TABLE="$table"
        # The same short allocation stacks as the sanitizer tests' (the
        # inputs and what they find stay the same; KR_TEST_LINES=1: whole).
        local stack=8
        [ "${KR_TEST_LINES:-0}" = 1 ] && stack=30
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=$stack"
        if [ -n "${KR_FUZZ_RUNS:-}" ]; then export KR_FUZZ_EACH="$KR_FUZZ_RUNS"; else unset KR_FUZZ_EACH; fi
        if ! printf '%s\n' "${targets[@]}" | xargs -P "$KR_JOBS" -n 1 bash "$KR_ROOT/scripts/fuzz-one.sh"; then
            status=1
        fi
    fi
    echo "=== time fuzz-run $(( $(date +%s) - t1 ))"
}

# Benchmarks are compiled and run by the main job (scripts/run.sh), not here.
CC=clang CXX=clang++ run_config asan "" "" "${test_flags[@]}" "${asan_debug[@]}" -DKR_SANITIZE=ON -DKR_FUZZ=ON \
    -DKR_BUILD_BENCHMARKS=OFF
# Every source compiles on its own too, not only after the others of its
# batch: each is parsed alone with its batch's flags, from precompiled
# system headers it begins with, and only while it or a file it read
# changed since it last passed (the record lives in the compiler cache's
# folder); first the check itself is tried on a made-up batch.
# KR_INCLUDE_CHECK=0 leaves both out. Parsing every source anew costs about
# 14 minutes on 2 cores, more than the worst case's budget leaves: with
# fewer than 4 jobs it runs only from records of an earlier run (then it
# parses what changed) or when asked (KR_INCLUDE_CHECK=1).
t_ic=$(date +%s)
ic_records="${KR_INCLUDE_CHECK_CACHE-${CCACHE_DIR:-$HOME/.cache/quillcraft-ccache}/include-check}"
ic_cold=0
if [ -n "${CCACHE_RECACHE:-}" ] || [ -z "$ic_records" ] || [ -z "$(ls -A "$ic_records" 2>/dev/null)" ]; then
    ic_cold=1
fi
if [ "${KR_INCLUDE_CHECK:-}" != 1 ] && [ "$KR_JOBS" -lt 4 ] && [ "$ic_cold" = 1 ]; then
    echo "=== include check: skipped, no records of an earlier run on $KR_JOBS jobs (KR_INCLUDE_CHECK=1 runs it)"
elif [ "${KR_INCLUDE_CHECK:-}" != 0 ]; then
    bash "$KR_ROOT/scripts/include-check-test.sh" || status=1
    KR_JOBS="$KR_JOBS" bash "$KR_ROOT/scripts/include-check.sh" "$KR_ROOT/build/asan" || status=1
else
    echo "=== include check: skipped (KR_INCLUDE_CHECK=0)"
fi
echo "=== time include-check $(( $(date +%s) - t_ic ))"
# Some kernels are built without 32-bit support; there the 32-bit tests run
# under the user-mode emulator instead.
m32_args=()
probe=$(mktemp -d)
printf 'int main(void){return 0;}\n' >"$probe/p.c"
if clang -m32 "$probe/p.c" -o "$probe/p" 2>/dev/null && ! "$probe/p" 2>/dev/null; then
    echo "=== m32: this kernel does not run 32-bit programs; the tests run under qemu-i386"
    m32_args=(-DKR_M32_EMULATOR="$(command -v qemu-i386)" "${o1_nodebug[@]}")
else
    m32_args=(-DKR_M32_EMULATOR= "${o0_nodebug[@]}")
fi
rm -rf "$probe"
CC=clang CXX=clang++ run_config m32 "" "" "${test_flags[@]}" -DKR_M32=ON "${m32_args[@]}"
# Locks, pools and queues again under ThreadSanitizer: the test programs
# whose tests start threads, each built of only its sources that name
# threads, pools or parallel work; clang compiles them in about 60% of gcc's
# time.
tsan_tests=(plinthar_OS_tests plinthar_Utility_tests propwell_Support_tests
    docframe_ExtensionSystem_tests docframe_Persistence_tests meshsmith_MeshCore_tests meshsmith_MeshTransform_tests
    meshsmith_MeshDisplay_tests meshsmith_Spatial_tests pixelio_RasterImage_tests
    nuxkernel_Classes_tests nuxkernel_C_tests pixelforge_ImageGraph_tests pixelforge_PagedImages_tests
    pixelforge_BrushEngine_tests)
# The graph operators' thread tests need the illustration add-in and the
# curve model built for ThreadSanitizer too: about 80 s cold on 2 cores,
# more than the worst case's budget leaves, so there they run with 4 or
# more jobs (their tests run under AddressSanitizer everywhere).
if [ "$KR_JOBS" -ge 4 ]; then tsan_tests+=(drawdeck_GraphOperators_tests); fi
tsan_regex="^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
CC=clang CXX=clang++ run_config tsan "$tsan_regex" "${tsan_tests[*]}" \
    "${test_flags[@]}" "${o0[@]}" -DKR_TSAN=ON -DKR_BUILD_BENCHMARKS=OFF
# Every test again in the build a person runs: gcc, Release (-O3), the
# deliverables at the main job's optimisation (faults that only the
# optimiser shows: a pooled page reaching a later image, a curve fit's
# numerics). The test programs' own sources compile at -O0 there
# (KR_TEST_PROGRAM_OPT): they do not ship, and at -O3 they were two thirds
# of this build; clang compiles them (KR_TEST_PROGRAM_CXX), unoptimised in
# about 60% of gcc's time, and they link with the deliverables gcc built.
# Warnings are the main job's, which builds every deliverable so with
# -Werror; here only the tests' results count.
CC=gcc CXX=g++ run_config optimised "" "" \
    -DCMAKE_BUILD_TYPE=Release -DKR_UNITY=ON -DKR_LINKER=mold -DKR_WERROR=OFF -DKR_BUILD_BENCHMARKS=OFF \
    -DKR_TEST_PROGRAM_OPT=-O0 -DKR_TEST_PROGRAM_CXX=clang++
run_fuzz

ccache --show-stats 2>/dev/null | grep -Ei 'hits|misses' | head -3 || true
echo "=== time total $(( $(date +%s) - start ))"
exit $status
