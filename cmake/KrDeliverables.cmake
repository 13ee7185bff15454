# Deliverables and the rule of which deliverable may link which.
#
#   kr_add_deliverable(<name> [LINKS <deliverable>...] [THIRD_PARTY])
#
# creates the shared library <name>, generates <name>_export.h with the macro
# <NAME>_API, and links the listed deliverables. A deliverable may link only
# those on its line below; asking for more fails the configure step, and so
# does any later target_link_libraries() that breaks the rule.
# THIRD_PARTY marks a deliverable that depends on an outside library.
#
# The 32-bit build covers the deliverables whose results depend on word size:
# byte-exact stored formats (packet and package files, geometry packets,
# kernel object files, image packets, native documents) and numerics that must
# round alike, with what they link. The others are left out of it to keep the
# test command within its budget. A THIRD_PARTY deliverable in this list needs
# the i386 packages of its libraries (scripts/packages/i386.txt).

include_guard(GLOBAL)
include(GenerateExportHeader)
include(${CMAKE_CURRENT_LIST_DIR}/KrUnity.cmake)

set(KR_DELIVERABLES
  plinthar formwright propwell docframe intentgraph nuxkernel meshsmith facetor
  tolvanecm curvewright pixelio pixelforge drawdeck cmdstage controlset drawplane
  qrvdraw drawingfilter drawingbridge hostpanel orbwellnav)

set(KR_M32_DELIVERABLES plinthar formwright nuxkernel tolvanecm pixelio pixelforge drawplane
  propwell docframe)
# Built in the 32-bit configuration only because a deliverable there links
# them; their own tests and benchmarks run in the 64-bit builds.
set(KR_M32_LIBRARY_ONLY meshsmith)

set(KR_ALLOWED_plinthar "")
set(KR_ALLOWED_formwright plinthar)
set(KR_ALLOWED_propwell plinthar pixelio drawplane)
set(KR_ALLOWED_docframe plinthar nuxkernel formwright propwell)
set(KR_ALLOWED_intentgraph plinthar docframe propwell)
set(KR_ALLOWED_nuxkernel plinthar)
set(KR_ALLOWED_meshsmith plinthar formwright)
set(KR_ALLOWED_facetor plinthar nuxkernel formwright meshsmith)
set(KR_ALLOWED_tolvanecm plinthar nuxkernel formwright)
set(KR_ALLOWED_curvewright plinthar docframe intentgraph propwell nuxkernel formwright
  meshsmith facetor tolvanecm controlset drawplane pixelio)
set(KR_ALLOWED_pixelio plinthar)
set(KR_ALLOWED_pixelforge plinthar nuxkernel)
set(KR_ALLOWED_drawdeck plinthar docframe intentgraph propwell curvewright pixelforge
  pixelio nuxkernel formwright meshsmith facetor tolvanecm cmdstage controlset)
set(KR_ALLOWED_cmdstage plinthar)
set(KR_ALLOWED_controlset plinthar cmdstage pixelio)
set(KR_ALLOWED_drawplane plinthar formwright meshsmith)
set(KR_ALLOWED_qrvdraw plinthar drawplane formwright meshsmith)
set(KR_ALLOWED_drawingfilter plinthar docframe propwell intentgraph curvewright drawdeck)
set(KR_ALLOWED_drawingbridge plinthar docframe propwell nuxkernel drawdeck drawingfilter)
set(KR_ALLOWED_hostpanel "")
set(KR_ALLOWED_orbwellnav "")

get_filename_component(KR_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Undefined symbols in a shared library are link errors, as they are on the
# shipping platform; not where clang's sanitizers or fuzzing runtime are on,
# since that runtime comes with the executable.
function(kr_link_no_undefined target)
  if(KR_FUZZ OR ((KR_SANITIZE OR KR_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

function(kr_check_links name)
  foreach(dep IN LISTS ARGN)
    # Strip visibility keywords and generator expressions of plain names.
    if(dep MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
      continue()
    endif()
    if(dep IN_LIST KR_DELIVERABLES AND NOT dep IN_LIST KR_ALLOWED_${name})
      message(FATAL_ERROR
        "Deliverable '${name}' may not link '${dep}': it may link only "
        "[${KR_ALLOWED_${name}}]. Move the code, or change the layout first.")
    endif()
  endforeach()
endfunction()

function(kr_add_deliverable name)
  cmake_parse_arguments(A "THIRD_PARTY" "" "LINKS" ${ARGN})
  if(NOT name IN_LIST KR_DELIVERABLES)
    message(FATAL_ERROR "'${name}' is not a deliverable of this system")
  endif()
  kr_check_links(${name} ${A_LINKS})
  set_property(GLOBAL APPEND PROPERTY KR_DEFINED_DELIVERABLES ${name})
  if(KR_M32 AND NOT name IN_LIST KR_M32_DELIVERABLES AND NOT name IN_LIST KR_M32_LIBRARY_ONLY)
    set_property(GLOBAL APPEND PROPERTY KR_SKIPPED_DELIVERABLES ${name})
    return()
  endif()
  add_library(${name} SHARED)
  kr_unity_target(${name})
  string(TOUPPER ${name} upper)
  generate_export_header(${name}
    BASE_NAME ${upper}
    EXPORT_MACRO_NAME ${upper}_API
    EXPORT_FILE_NAME ${CMAKE_BINARY_DIR}/include/${name}_export.h)
  target_include_directories(${name} PUBLIC
    ${KR_SOURCE_ROOT}/src/Components
    ${KR_SOURCE_ROOT}/src
    ${CMAKE_BINARY_DIR}/include)
  if(A_LINKS)
    target_link_libraries(${name} PUBLIC ${A_LINKS})
  endif()
  kr_link_no_undefined(${name})
endfunction()

# The fuzz programs of the sanitizer configuration are guided by the edge
# coverage of the libraries they read with, so those deliverables, and only
# those, carry the counters (about 15% of their compile time): the ones some
# fuzz program links, directly or through another deliverable. Comparison
# tracing is left out: it made the numeric tests, which link the same
# libraries, run three to five times longer. Called once every target exists.
function(kr_add_fuzz_coverage)
  if(NOT (KR_FUZZ AND KR_SANITIZE))
    return()
  endif()
  get_property(pending GLOBAL PROPERTY KR_FUZZ_PROGRAMS)
  get_property(defined GLOBAL PROPERTY KR_DEFINED_DELIVERABLES)
  set(seen "")
  while(pending)
    list(POP_FRONT pending t)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      foreach(lib IN LISTS libs)
        if(lib IN_LIST defined AND TARGET ${lib} AND NOT lib IN_LIST seen)
          list(APPEND seen ${lib})
          list(APPEND pending ${lib})
        endif()
      endforeach()
    endforeach()
  endwhile()
  foreach(lib IN LISTS seen)
    target_compile_options(${lib} PRIVATE -fsanitize-coverage=inline-8bit-counters,pc-table)
  endforeach()
  list(SORT seen)
  set_property(GLOBAL PROPERTY KR_FUZZ_COVERED_DELIVERABLES ${seen})
endfunction()

# Whether a deliverable is built in this configuration.
function(kr_deliverable_enabled name out)
  if(TARGET ${name})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(kr_check_all_deliverable_links)
  get_property(defined GLOBAL PROPERTY KR_DEFINED_DELIVERABLES)
  foreach(name IN LISTS defined)
    if(TARGET ${name})
      get_target_property(libs ${name} LINK_LIBRARIES)
      if(libs)
        kr_check_links(${name} ${libs})
      endif()
      get_target_property(ilibs ${name} INTERFACE_LINK_LIBRARIES)
      if(ilibs)
        kr_check_links(${name} ${ilibs})
      endif()
    endif()
  endforeach()
endfunction()
