# Components: one folder of a deliverable with its tests and benchmarks.
#
#   kr_add_component(<deliverable> [DIR <folder>] [NAME <name>]
#                    [M32_TESTS <regex>] [TSAN_TESTS <regex>])
#
# adds the *.cpp and *.c files of <folder> (default: the calling folder) to
# the deliverable, builds <folder>/tests/*.cpp into the test program
# <deliverable>_<name>_tests (one CTest entry) and <folder>/bench/*.cpp into
# the benchmark program <deliverable>_<name>_bench (built, never run by
# CTest), and each <folder>/fuzz/<name>.cpp into the libFuzzer program
# <deliverable>_<name>_fuzz_<name> when KR_FUZZ is on (a seed corpus may sit
# in <folder>/fuzz/corpus_<name>/). The test and benchmark targets are returned in KR_TEST_TARGET and
# KR_BENCH_TARGET so that a folder can add what else its tests need.
#
# The configurations that check one property compile only the test sources
# that can show it (sources without tests, the shared helpers, always stay):
# ThreadSanitizer takes the sources that name threads, pools or parallel
# work (KR_TSAN_TEST_REGEX; a test of a function that runs on the pool
# without saying so names the pool in a comment; a component whose sources
# use these words otherwise gives TSAN_TESTS, a pattern of file names,
# instead), and the 32-bit build, for a component that gives M32_TESTS (or
# has an entry in KrM32Tests.cmake), the sources whose file names match it.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/KrM32Tests.cmake)

if(KR_BUILD_TESTS)
  enable_testing()
  if(KR_M32)
    # Debian ships GoogleTest's source; the installed libraries are 64-bit only.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(KR_M32 OR KR_TSAN)
  set(KR_BUILD_BENCHMARKS OFF)
endif()
if(KR_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_custom_target(benchmarks)
endif()
if(KR_FUZZ)
  # The fuzz configuration builds only what its programs link.
  add_custom_target(fuzzers)
endif()

# Test programs of at least this many sources (three batches) precompile
# the test framework's headers.
if(KR_UNITY)
  math(EXPR KR_PCH_MIN_SOURCES "2 * ${KR_UNITY_BATCH} + 1")
endif()

# Test programs that take longest, with their seconds in the sanitizer build
# (CTest starts the costliest first where it has no timings of an earlier
# run, as in a fresh clone; a sharded program's cost is shared among its
# shards). The base library's OS tests keep the early start they had.
set(KR_TEST_COSTS
  docframe_Persistence_tests 90 nuxkernel_C_tests 440 pixelio_RasterImage_tests 60
  meshsmith_MeshCore_tests 37 ktdb_Database_tests 23 drawdeck_LibPSD_tests 23
  facetor_Tessellation_tests 21 tolvanecm_StrokeFitting_tests 20 plinthar_OS_tests 20
  quillcraft_files_open_offscreen 33
  quillcraft_curve_straighten_offscreen 17 quillcraft_curve_workflow_offscreen 15
  curvewright_Fills_tests 370 drawdeck_DocumentModel_tests 55 drawdeck_Exchange_tests 45
  tooldriver_session_tests 35 tooldriver_tests 100 quillcraft_docs_save_progress_offscreen 20
  quillcraft_transform_text_held_offscreen 37 quillcraft_page_strokes_under_load_offscreen 21
  drawdeck_GraphOperators_tests 15 drawdeck_RasterPaint_tests 12)
# The optimised build's own seconds (2 loaded cores), where its order
# differs: the cases that run there alone (address-space limits, held
# frames against whole drawings) are its longest, and a case started last
# would run alone at the end.
set(KR_TEST_COSTS_OPTIMISED
  quillcraft_page_opened_at_start_xvfb 150 quillcraft_transform_held_page_xvfb 70
  quillcraft_page_memory_limit_offscreen 70 quillcraft_transform_held_page_offscreen 64
  curvewright_Fills_tests 46 drawdeck_Exchange_tests 44 nuxkernel_C_tests 45
  quillcraft_dialogs_beside_large_page_xvfb 25 quillcraft_dialogs_beside_large_page_offscreen 25
  quillcraft_warp_held_gradient_xvfb 20 quillcraft_warp_held_gradient_offscreen 20
  quillcraft_transform_text_held_offscreen 20 tooldriver_session_tests 15 tooldriver_tests 14
  drawdeck_DocumentModel_tests 14 drawdeck_LibPSD_tests 8 plinthar_OS_tests 20
  quillcraft_files_open_offscreen 33)
function(kr_test_cost t out)
  set(costs KR_TEST_COSTS)
  if(NOT KR_SANITIZE)
    set(costs KR_TEST_COSTS_OPTIMISED)
  endif()
  list(FIND ${costs} ${t} i)
  set(c 0)
  if(i GREATER_EQUAL 0)
    math(EXPR i "${i} + 1")
    list(GET ${costs} ${i} c)
  endif()
  set(${out} ${c} PARENT_SCOPE)
endfunction()

# Environment every test runs under: a UTF-8 locale, sanitizers that stop at
# the first report. A report names the allocation and the free of a block by
# their innermost KR_ASAN_STACK frames (the sanitizer's own default is 30):
# recording the stacks of every allocation and free was about a fifth of the
# samples of the heaviest sanitizer tests, and 8 frames take 11% off their
# processor time; what is found is the same. KR_TEST_LINES=1 (scripts/test.sh)
# gives the whole stacks with the line tables.
set(KR_ASAN_STACK 8 CACHE STRING "Frames of the allocation and free stacks in AddressSanitizer reports")
set(KR_TEST_ENV
  "LC_ALL=C.UTF-8"
  "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:malloc_context_size=${KR_ASAN_STACK}"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")

# A temporary folder of each test process's own: the kernel keeps per-user
# state there that programs running side by side would otherwise share (the
# copy-and-paste record among them).
function(kr_test_tmpdir name out)
  set(dir "${CMAKE_BINARY_DIR}/test-tmp/${name}")
  file(MAKE_DIRECTORY "${dir}")
  set(${out} "TMPDIR=${dir}" PARENT_SCOPE)
endfunction()

# "parallel" alone is mostly geometry (parallel planes, axis-parallel edges):
# parallel work is named as such.
set(KR_TSAN_TEST_REGEX
  "[Tt]hread|[Pp]ool|[Pp]arallel ([Ww]ork|[Bb]atch|[Rr]un|[Tt]ask)|Parallel(Sort|For|Batch)|std::async|TaskQueue|[Cc]oncurren")

# Keeps in the list <var> the sources that can show the configuration's
# property, and the helpers; empties it when no test source is left.
function(kr_select_tests var m32_regex tsan_regex)
  set(kept "")
  set(any_test FALSE)
  foreach(f IN LISTS ${var})
    file(STRINGS ${f} has_tests LIMIT_COUNT 1
      REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    get_filename_component(fname ${f} NAME)
    set(keep FALSE)
    if(NOT has_tests)
      list(APPEND kept ${f})
    elseif(KR_TSAN AND tsan_regex)
      if(fname MATCHES "${tsan_regex}")
        set(keep TRUE)
      endif()
    elseif(KR_TSAN)
      file(STRINGS ${f} threads LIMIT_COUNT 1 REGEX "${KR_TSAN_TEST_REGEX}")
      if(threads)
        set(keep TRUE)
      endif()
    elseif(fname MATCHES "${m32_regex}")
      set(keep TRUE)
    endif()
    if(keep)
      list(APPEND kept ${f})
      set(any_test TRUE)
    endif()
  endforeach()
  if(NOT any_test)
    set(kept "")
  endif()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

function(kr_add_component deliverable)
  cmake_parse_arguments(A "" "DIR;NAME;M32_TESTS;TSAN_TESTS;SHARDS" "" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT A_NAME)
    get_filename_component(A_NAME ${A_DIR} NAME)
  endif()
  if(NOT A_M32_TESTS AND DEFINED KR_M32_TESTS_${deliverable}_${A_NAME})
    set(A_M32_TESTS "${KR_M32_TESTS_${deliverable}_${A_NAME}}")
  endif()
  set(KR_TEST_TARGET "" PARENT_SCOPE)
  set(KR_BENCH_TARGET "" PARENT_SCOPE)
  if(NOT TARGET ${deliverable})
    return()
  endif()

  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  target_sources(${deliverable} PRIVATE ${srcs})

  # A library the 32-bit build takes only for its users keeps its tests,
  # benchmarks and fuzz targets out of that build.
  set(library_only FALSE)
  if(KR_M32 AND deliverable IN_LIST KR_M32_LIBRARY_ONLY)
    set(library_only TRUE)
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${A_DIR}/tests/*.cpp)
  if(tests AND (KR_TSAN OR (KR_M32 AND A_M32_TESTS)))
    kr_select_tests(tests "${A_M32_TESTS}" "${A_TSAN_TESTS}")
  endif()
  if(KR_BUILD_TESTS AND tests AND NOT library_only)
    set(t ${deliverable}_${A_NAME}_tests)
    add_executable(${t} ${tests})
    target_link_libraries(${t} PRIVATE ${deliverable} GTest::gtest_main GTest::gmock)
    target_include_directories(${t} PRIVATE ${A_DIR}/tests)
    kr_unity_target(${t})
    # Every batch of a test program parses the test framework (about a
    # second); a precompiled header parses it once per program but costs two
    # to make, so only programs of three batches or more take one. It holds
    # the one header the include check may hand on to sources that begin
    # with it (no test uses the mocking library).
    list(LENGTH tests kr_test_sources)
    if(KR_UNITY AND kr_test_sources GREATER_EQUAL "${KR_PCH_MIN_SOURCES}")
      target_precompile_headers(${t} PRIVATE <gtest/gtest.h>)
    endif()
    if(KR_M32 AND KR_M32_EMULATOR)
      # A kernel without 32-bit support runs the tests in a user-mode
      # emulator. Death tests fork without starting the program again, and
      # tests that start a 32-bit child read KR_TEST_EMULATOR to start it
      # through the emulator.
      add_test(NAME ${t} COMMAND ${KR_M32_EMULATOR} -L / $<TARGET_FILE:${t}> --gtest_brief=1
        --gtest_death_test_style=fast)
      kr_test_tmpdir(${t} tmp)
      set_tests_properties(${t} PROPERTIES
        ENVIRONMENT "${KR_TEST_ENV};${tmp};KR_TEST_DATA_DIR=${A_DIR}/tests;KR_TEST_EMULATOR=${KR_M32_EMULATOR}"
        TIMEOUT 1200)
    elseif(A_SHARDS GREATER 1 AND NOT KR_TSAN AND NOT KR_M32)
      # A program that would run alone for most of the test phase is split
      # into shards that CTest runs side by side (the test framework deals
      # its tests round-robin to GTEST_SHARD_INDEX of GTEST_TOTAL_SHARDS).
      math(EXPR last "${A_SHARDS} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${t}_shard${i} COMMAND ${t} --gtest_brief=1)
        kr_test_tmpdir(${t}_shard${i} tmp)
        set_tests_properties(${t}_shard${i} PROPERTIES
          ENVIRONMENT "${KR_TEST_ENV};${tmp};KR_TEST_DATA_DIR=${A_DIR}/tests;GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}"
          TIMEOUT 600)
        kr_test_cost(${t} cost)
        if(cost)
          math(EXPR cost "${cost} / ${A_SHARDS}")
          set_tests_properties(${t}_shard${i} PROPERTIES COST ${cost})
        endif()
      endforeach()
    else()
      add_test(NAME ${t} COMMAND ${t} --gtest_brief=1)
      kr_test_tmpdir(${t} tmp)
      set_tests_properties(${t} PROPERTIES
        ENVIRONMENT "${KR_TEST_ENV};${tmp};KR_TEST_DATA_DIR=${A_DIR}/tests" TIMEOUT 600)
    endif()
    # CTest starts the slowest programs first, so that they do not run
    # alone at the end of a parallel run.
    kr_test_cost(${t} cost)
    if(cost AND TEST ${t})
      set_tests_properties(${t} PROPERTIES COST ${cost})
    endif()
    set(KR_TEST_TARGET ${t} PARENT_SCOPE)
  endif()

  # libFuzzer targets: one program per fuzz/*.cpp, built only with KR_FUZZ.
  file(GLOB fuzzers CONFIGURE_DEPENDS ${A_DIR}/fuzz/*.cpp)
  if(KR_FUZZ AND fuzzers)
    foreach(f IN LISTS fuzzers)
      get_filename_component(fname ${f} NAME_WE)
      set(ft ${deliverable}_${A_NAME}_fuzz_${fname})
      add_executable(${ft} ${f})
      target_link_libraries(${ft} PRIVATE ${deliverable})
      target_link_options(${ft} PRIVATE -fsanitize=fuzzer)
      add_dependencies(fuzzers ${ft})
      set_property(GLOBAL APPEND PROPERTY KR_FUZZ_PROGRAMS ${ft})
      # The fuzz runner finds the seeds through a file named after the target.
      if(IS_DIRECTORY ${A_DIR}/fuzz/corpus_${fname})
        set_property(TARGET ${ft} PROPERTY KR_FUZZ_CORPUS ${A_DIR}/fuzz/corpus_${fname})
        file(WRITE ${CMAKE_BINARY_DIR}/fuzz-corpora/${ft} "${A_DIR}/fuzz/corpus_${fname}")
      else()
        file(REMOVE ${CMAKE_BINARY_DIR}/fuzz-corpora/${ft})
      endif()
    endforeach()
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${A_DIR}/bench/*.cpp)
  if(KR_BUILD_BENCHMARKS AND benches AND NOT library_only)
    set(b ${deliverable}_${A_NAME}_bench)
    add_executable(${b} ${benches})
    kr_unity_target(${b})
    target_link_libraries(${b} PRIVATE ${deliverable} benchmark::benchmark_main)
    # The test configurations only check that benchmarks compile (they never
    # run there): no sanitizer instrumentation or line tables, which cost
    # about 40% of their compile time.
    if(KR_SANITIZE)
      target_compile_options(${b} PRIVATE -fno-sanitize=all -g0)
    endif()
    add_dependencies(benchmarks ${b})
    set_property(GLOBAL APPEND PROPERTY KR_BENCH_PROGRAMS ${b})
    set(KR_BENCH_TARGET ${b} PARENT_SCOPE)
  endif()
endfunction()

# The sanitizer configuration compiles unoptimised, which is cheapest where
# compiling dominates. The code its tests spend most of their time in
# compiles at KR_TEST_OPT_LEVEL instead, sanitizers and fuzz coverage still
# on: the targets of KR_TEST_OPTIMISED and the sources of
# KR_TEST_OPTIMISED_SOURCES (pairs of a target and a file below the source
# root; such a source compiles out of its unity batch). Each entry saves
# its tests more processor time than it adds to compiling (measured on one
# core each); every other configuration compiles them as it does the rest.
# Called once every target exists.
# The lists are set here unless given on the command line (-D...=, empty,
# leaves them out), so a change to them reaches configured build folders.
# The raster image library: its tests 111 to 59 processor seconds for 18
# more of compiling. The raster engine (paged images, sampling, the brush
# engine, convolution): a quarter of the samples of a profile of every
# sanitizer test; the raster, document, exchange and heaviest desktop tests
# 389 to 264 processor seconds for about 38 more of compiling. The base
# library, the document kernel and the intent graph (a third of the samples
# of the histories and of the document tests' allocation walks, packet
# writing and hashing): with the sources below, every sanitizer test 1,084
# to 938 processor seconds. The illustration add-in whole at -O1 was not
# taken: 43 to 125 seconds of compiling for about 40 off its tests; its
# hottest sources are listed below instead.
if(NOT DEFINED KR_TEST_OPTIMISED)
  set(KR_TEST_OPTIMISED pixelio pixelforge plinthar docframe intentgraph)
endif()
set(KR_TEST_OPT_LEVEL "-O1" CACHE STRING "Optimisation of the KR_TEST_OPTIMISED targets and sources")
# The NURBS kernel's surface and curve evaluators and integrals (most of the
# samples of a profile of its C tests): those tests 1,095 to 441 processor
# seconds for 58 more of compiling; the whole kernel at -O1 took them to 265
# for 374 more, its C tests' own sources are 6% of their samples.
if(NOT DEFINED KR_TEST_OPTIMISED_SOURCES)
  set(KR_TEST_OPTIMISED_SOURCES
    nuxkernel src/Components/NurbsKernel/C/surfaces/nux_srfeval.cpp
    nuxkernel src/Components/NurbsKernel/C/surfaces/nux_srfclass.cpp
    nuxkernel src/Components/NurbsKernel/C/curves/nux_eval.cpp
    nuxkernel src/Components/NurbsKernel/C/curves/nux_speval.cpp
    nuxkernel src/Components/NurbsKernel/C/curves/nux_bsquery.cpp
    nuxkernel src/Components/NurbsKernel/C/curves/nux_knot.cpp
    nuxkernel src/Components/NurbsKernel/C/integrals/nux_integ.cpp
    nuxkernel src/Components/NurbsKernel/C/integrals/nux_region.cpp
    # The gradient fill's shading, colour ramp and resampling (most of the
    # samples of a profile of the desktop cases that drag gradients).
    drawdeck src/AddIns/Illustration/RasterPaint/GradientOperation.cpp
    drawdeck src/AddIns/Illustration/GraphOperators/ColorSequence.cpp
    drawdeck src/AddIns/Illustration/RasterPaint/ResampleFilter.cpp
    # The compression of stored pages (most of the samples of the desktop
    # cases that save large pages) and the brush pictures every page window
    # makes (3% of the samples of every sanitizer test).
    plinthar src/Components/Base/Packet/LzwFilter.cpp
    pagehost host/PageHost/BrushPictures.cpp
    # The gradient's triangle shading, the stored pages' keys and the page
    # view's drawing (a tenth of the samples of the heaviest desktop cases).
    drawdeck src/AddIns/Illustration/GraphOperators/PolygonShader.cpp
    drawdeck src/AddIns/Illustration/BrushesAndPresets/StoredImageTypes.cpp
    drawdeck src/AddIns/Illustration/DocumentModel/PageView.cpp
    # The history checker's own comparisons (a third of its samples), the
    # region tests' oracle geometry and the compact spline's evaluation
    # under them (half of theirs), the kernel's tessellator (a quarter of
    # the samples of its C tests).
    tooldriver_tests host/ToolDriver/tests/HistoryCheckTests.cpp
    curvewright_Fills_tests src/AddIns/CommonModel/Fills/tests/RegionNetworkTests.cpp
    nuxkernel src/Components/NurbsKernel/Classes/nuxCompactSpline.cpp
    nuxkernel src/Components/NurbsKernel/C/tessellation/nux_tss.cpp
    nuxkernel src/Components/NurbsKernel/C/tessellation/nux_tsstri.cpp
    nuxkernel src/Components/NurbsKernel/C/tessellation/nux_tsscrit.cpp)
endif()
# The optimised test configuration builds the deliverables as the program
# ships (Release) and the test programs' own sources at KR_TEST_PROGRAM_OPT
# (empty: as the deliverables). Their code is not what ships, and at -O3 it
# was two thirds of that build's compile time.
set(KR_TEST_PROGRAM_OPT "" CACHE STRING "Optimisation of the test programs' own sources (empty: the build type's)")
# The optimised configuration may compile the test programs' own sources
# with another compiler (KR_TEST_PROGRAM_CXX, e.g. clang++; empty: the
# build's): they are linked with the deliverables gcc built, through the
# same C++ library. Unoptimised, clang compiles them in about half gcc's time.
# Their precompiled test framework is made by the same compiler through the
# same launcher (clang takes the gcc-named file beside the header): the NURBS
# C tests' objects 134 to 98 processor seconds with it.
set(KR_TEST_PROGRAM_CXX "" CACHE STRING "Compiler of the test programs' own sources in the optimised build (empty: the build's)")
function(kr_collect_test_programs dir out)
  get_property(ts DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t IN LISTS ts)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subs)
    kr_collect_test_programs(${d} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kr_optimise_for_tests)
  if(KR_TEST_PROGRAM_OPT AND KR_BUILD_TESTS)
    kr_collect_test_programs(${CMAKE_SOURCE_DIR} programs)
    foreach(t IN LISTS programs)
      target_compile_options(${t} PRIVATE ${KR_TEST_PROGRAM_OPT})
    endforeach()
  endif()
  if(KR_TEST_PROGRAM_CXX AND KR_BUILD_TESTS AND NOT KR_SANITIZE AND NOT KR_TSAN AND NOT KR_M32)
    kr_collect_test_programs(${CMAKE_SOURCE_DIR} programs)
    set(cache -)
    if(KR_CCACHE)
      set(cache ${KR_CCACHE})
    endif()
    foreach(t IN LISTS programs)
      set_target_properties(${t} PROPERTIES
        CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/kr-test-compiler.sh;${cache};${KR_TEST_PROGRAM_CXX}")
    endforeach()
  endif()
  if(NOT KR_SANITIZE)
    return()
  endif()
  foreach(t IN LISTS KR_TEST_OPTIMISED)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE ${KR_TEST_OPT_LEVEL})
    endif()
  endforeach()
  set(pairs ${KR_TEST_OPTIMISED_SOURCES})
  while(pairs)
    list(POP_FRONT pairs t f)
    if(NOT TARGET ${t})
      continue()
    endif()
    if(NOT EXISTS ${KR_SOURCE_ROOT}/${f})
      message(WARNING "KR_TEST_OPTIMISED_SOURCES: no source ${f}; drop it from the list")
      continue()
    endif()
    set_source_files_properties(${KR_SOURCE_ROOT}/${f} TARGET_DIRECTORY ${t}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS "${KR_TEST_OPT_LEVEL}")
  endwhile()
endfunction()
