# Compiler flags shared by every target.

find_program(KR_CCACHE ccache)
if(KR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KR_CCACHE})
endif()

# The libraries export their interface by name; everything else stays hidden.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Stored data and blend results must be bit-identical on every machine:
# no fused multiply-add contraction, no fast-math, no -march=native.
add_compile_options(-ffp-contract=off -fno-strict-aliasing)
# Calls between exported functions of one library need not go through the PLT.
add_compile_options(-fno-semantic-interposition)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Werror=return-type)
# The test and main jobs fail on a new warning in the project's own code
# (third-party headers come in as system headers and stay quiet).
option(KR_WERROR "Treat compiler warnings as errors" OFF)
if(KR_WERROR)
  add_compile_options(-Werror)
endif()
# A unity batch includes its sources, so gcc takes each source's file-local
# types for a header's and warns where a named type uses them.
if(KR_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
# 64-bit file offsets, inode numbers and times in the 32-bit build as well,
# the same in every file: without them stat and readdir fail on large files
# and on file systems with large inode numbers.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)

if(KR_M32)
  # SSE arithmetic, not x87: doubles must round as they do in the 64-bit build.
  add_compile_options(-m32 -msse2 -mfpmath=sse)
  add_link_options(-m32)
  # clang leaves 8-byte atomics of doubles, which i386 aligns to 4 bytes,
  # to the atomics library.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    link_libraries(atomic)
  endif()
  # pkg-config answers for the i386 libraries.
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
endif()

# UndefinedBehaviorSanitizer without its null and alignment checks: they made
# up half of its compile time (about a sixth of the sanitizer build). A null
# dereference still stops the program under AddressSanitizer with its stack,
# and misaligned loads do not fault on the x86 targets.
set(KR_UBSAN_OFF "alignment,null" CACHE STRING
  "Undefined-behaviour checks left out of the sanitizer builds (empty: none)")
set(kr_ubsan_off "")
if(KR_UBSAN_OFF)
  set(kr_ubsan_off "-fno-sanitize=${KR_UBSAN_OFF}")
endif()

if(KR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined ${kr_ubsan_off}
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined ${kr_ubsan_off} -fno-sanitize-recover=all)
endif()

if(KR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(CMAKE_LINK_WHAT_YOU_USE OFF)

# A faster linker for the test configurations (mold or lld), when installed.
set(KR_LINKER "" CACHE STRING "Linker passed as -fuse-ld= (empty: the compiler's default)")
if(KR_LINKER)
  find_program(KR_LINKER_PROGRAM NAMES ${KR_LINKER} ld.${KR_LINKER})
  if(KR_LINKER_PROGRAM)
    add_link_options(-fuse-ld=${KR_LINKER})
  else()
    message(STATUS "Linker ${KR_LINKER} not found; using the default")
  endif()
endif()

if(KR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KR_FUZZ needs clang (CXX=clang++)")
  endif()
  # Within the sanitizer configuration only the deliverables take coverage
  # instrumentation (kr_add_deliverable); tests and benchmarks stay as they are.
  if(NOT KR_SANITIZE)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined ${kr_ubsan_off}
                        -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined ${kr_ubsan_off})
  endif()
endif()
