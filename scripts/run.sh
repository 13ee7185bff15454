#!/usr/bin/env bash
# The main job. Until the kernel and a host stand-in exist, it builds the
# release configuration and runs every benchmark in a quick mode.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$KR_ROOT/scripts/setup.sh"

dir="$KR_ROOT/build/release"
kr_configure "$dir" -DCMAKE_BUILD_TYPE=Release -DKR_BUILD_TESTS=OFF
cmake --build "$dir" --parallel "$KR_JOBS"

min_time="${KR_BENCH_MIN_TIME:-0.01}"
shopt -s nullglob
for b in $(find "$dir/src" -type f -name '*_bench' -perm -u+x | sort); do
    echo "=== $(basename "$b")"
    # from the build folder, where the sources' relative names resolve
    (cd "$dir" && "$b" --benchmark_min_time="$min_time" "$@")
done
