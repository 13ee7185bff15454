#!/usr/bin/env bash
# Tries scripts/include-check.sh on a small made-up batch: sources that do
# not compile alone must be reported although the batch's precompiled
# header or a shared one holds what they forget, those that do must pass,
# and a source that passed is parsed again once a header it read changes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cxx="${CXX:-clang++}"
t=$(mktemp -d "${TMPDIR:-/tmp}/kr-include-check-test.XXXXXX")
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/src" "$t/build/Unity"

put() { printf '%s\n' "${@:2}" >"$t/src/$1"; }
put first.cpp '#include <gtest/gtest.h>' '#include <map>' '#include <vector>' 'int first() { return 0; }'
for i in 1 2 3; do
    put "shared$i.cpp" '#include <string>' '#include <vector>' "int shared$i() { return int(std::vector<std::string>{\"a\"}.size()); }"
done
put forgets_vector.cpp '#include <string>' 'int forgets() { return int(std::vector<std::string>{"a"}.size()); }'
put uses_vector.h '#pragma once' 'inline int count(const std::vector<int>& v) { return int(v.size()); }'
put too_late.cpp '#include "uses_vector.h"' '#include <vector>' 'int late() { return count(std::vector<int>{1}); }'
put forgets_gtest.cpp '#include <string>' 'TEST(Made, Up) { EXPECT_EQ(std::string("a").size(), 1u); }'
put gtest_first.cpp '#include <gtest/gtest.h>' 'TEST(Made, Up2) { std::vector<int> v{1}; EXPECT_EQ(v.size(), 1u); }'
put fine.h '#pragma once' '#include <vector>' 'inline int fine(const std::vector<int>& v) { return int(v.size()); }'
put uses_fine.cpp '#include "fine.h"' 'int usesFine() { return fine({1, 2}); }'

# The batch takes a precompiled header of the test framework, as the
# build's test programs do.
printf '#pragma clang system_header\n#include <gtest/gtest.h>\n' >"$t/build/cmake_pch.hxx"
flags="-std=c++20 -I$t/src"
# shellcheck disable=SC2086
"$cxx" $flags -Wno-pragma-system-header-outside-header -x c++-header "$t/build/cmake_pch.hxx" -o "$t/build/cmake_pch.hxx.pch"
unit="$t/build/Unity/unity_0_cxx.cxx"
for s in first shared1 shared2 shared3 forgets_vector too_late forgets_gtest gtest_first uses_fine; do
    echo "#include \"$t/src/$s.cpp\""
done >"$unit"
pch="-Xclang -include-pch -Xclang $t/build/cmake_pch.hxx.pch -Xclang -include -Xclang $t/build/cmake_pch.hxx"
printf '[{"directory": "%s", "file": "%s", "command": "%s %s %s -o u.o -c %s"}]\n' \
    "$t/build" "$unit" "$cxx" "$flags" "$pch" "$unit" >"$t/build/compile_commands.json"

fail=0
expect() {  # expect <what> <log> <grep pattern> [present|absent]
    if grep -qE "$3" "$2"; then found=present; else found=absent; fi
    if [ "$found" != "${4:-present}" ]; then
        echo "include-check-test: $1: \"$3\" ${4:-present} expected"; fail=1
    fi
}
run() {  # run <log>: the check of the made-up batch, which must fail
    if KR_INCLUDE_CHECK_CACHE="$t/cache" KR_JOBS=2 bash "$here/include-check.sh" "$t/build" >"$1" 2>&1; then
        echo "include-check-test: the check passed a batch with faults"; fail=1
    fi
}

run "$t/first.log"
for s in forgets_vector too_late forgets_gtest; do
    expect "first run" "$t/first.log" "$s.cpp does not compile on its own"
done
for s in shared1 shared2 shared3 gtest_first uses_fine; do
    expect "first run" "$t/first.log" "$s.cpp does not compile" absent
done
expect "first run" "$t/first.log" "3 of 8 failed"

# Passing sources are remembered, failing ones are not; a header that
# changes sends its includers back to the compiler.
put fine.h '#pragma once' 'inline int fine(const std::vector<int>& v) { return int(v.size()); }'
run "$t/second.log"
expect "second run" "$t/second.log" "8 sources, 4 unchanged since they passed"
expect "second run" "$t/second.log" "uses_fine.cpp does not compile on its own"
expect "second run" "$t/second.log" "4 of 8 failed"

if [ "$fail" -ne 0 ]; then
    cat "$t/first.log" "$t/second.log"
    exit 1
fi
echo "=== include check test: passed"
