#!/bin/sh
# Compiles a test program's source with another compiler than the build's
# (KR_TEST_PROGRAM_CXX in cmake/KrTesting.cmake), called as the target's
# compiler launcher: kr-test-compiler.sh <ccache or -> <compiler> <the
# build's compiler> <arguments...>. The build's gcc-only warning switch is
# left out.
cache="$1" cxx="$2"
shift 3
for a in "$@"; do
    shift
    [ "$a" = "-Wno-subobject-linkage" ] || set -- "$@" "$a"
done
if [ "$cache" = "-" ]; then exec "$cxx" "$@"; fi
exec "$cache" "$cxx" "$@"
