# Unity builds of the test configurations (KR_UNITY): the sources of each
# library, test program and benchmark program are compiled in batches of
# KR_UNITY_BATCH, which halves the compile time of test programs (they share
# the test framework's template instantiations) and cuts a third off libraries.
#
# Batches are fixed groups of consecutive sources in name order, counted over
# all of a target's sources, so that taking one source out of its batch does
# not reshuffle the others.
#
#   kr_unity_target(<target>)      marks a target (called by the build helpers)
#   kr_unity_skip(<target> <file below the source root> <why>)
#
# A batch compiles several sources as one, so file-local names (static
# functions, anonymous namespaces) of two sources in one batch collide. Such a
# source compiles alone until its names are made unique; the reason says which.

include_guard(GLOBAL)

function(kr_unity_target target)
  if(KR_UNITY)
    set_property(GLOBAL APPEND PROPERTY KR_UNITY_TARGETS ${target})
  endif()
endfunction()

function(kr_unity_skip target file why)
  if(NOT KR_UNITY OR NOT TARGET ${target})
    return()
  endif()
  if(NOT EXISTS ${KR_SOURCE_ROOT}/${file})
    message(WARNING "kr_unity_skip: no source ${file}; drop it from the list")
    return()
  endif()
  set_source_files_properties(${KR_SOURCE_ROOT}/${file} TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Called once, after every target exists.
function(kr_finish_unity)
  if(NOT KR_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY KR_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(srcs ${target} SOURCES)
    set(units "")
    foreach(s IN LISTS srcs)
      if(s MATCHES "\\.(cpp|c)$")
        if(NOT IS_ABSOLUTE ${s})
          set(s ${dir}/${s})
        endif()
        list(APPEND units ${s})
      endif()
    endforeach()
    list(SORT units)
    set(i 0)
    foreach(s IN LISTS units)
      math(EXPR group "${i} / ${KR_UNITY_BATCH}")
      set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP g${group})
      math(EXPR i "${i} + 1")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
      UNITY_BUILD_UNIQUE_ID KR_UNITY_ID)
  endforeach()
  kr_unity_skips()
endfunction()

function(kr_unity_skips)
  set(local "file-local helpers named like another unit's")
  kr_unity_skip(plinthar src/Components/Base/OS/FileTransport.cpp "${local} (fromNarrow)")
  kr_unity_skip(plinthar src/Components/Base/OS/Filename.cpp "${local} (fromNarrow)")
  kr_unity_skip(plinthar_Utility_tests src/Components/Base/Utility/tests/SignalTest.cpp "${local} (Plain)")
  kr_unity_skip(drawdeck src/AddIns/Illustration/DocumentModel/LayerGroupMerging.cpp "${local} (nonEmpty)")
  foreach(f Linear/tests/MatrixTest Linear/tests/Matrix2Test Linear/tests/ProjMatrixTest Linear/tests/ToleranceTest)
    kr_unity_skip(plinthar_Linear_tests src/Components/Base/${f}.cpp "${local} (kPi, expectNear)")
  endforeach()
  kr_unity_skip(plinthar_Packet_tests src/Components/Base/Packet/tests/ReadMemoryTest.cpp "${local} (le32, kTable)")
  kr_unity_skip(plinthar_Packet_tests src/Components/Base/Packet/tests/PacketFormatTest.cpp "${local} (kModes)")
  kr_unity_skip(plinthar_OS_tests src/Components/Base/OS/tests/ServicesTest.cpp "${local}")
  kr_unity_skip(pixelforge_BrushEngine_tests src/Components/RasterEngine/BrushEngine/tests/SplineSpanSearchTest.cpp
    "the kernel's nux_spline, which InterpolateTest.cpp stands in with one of its own")
  foreach(f MeshPacketTest TopoMeshPacketTest)
    kr_unity_skip(formwright_GeometryDefinitions_tests src/Components/GeometryDefinitions/tests/${f}.cpp
      "its packet helpers import the packet tests' TempDir and wide, which GeomTestUtil.h defines apart")
  endforeach()
  foreach(f EntityTest QuadtreeTest)
    kr_unity_skip(formwright_GeometryDefinitions_tests src/Components/GeometryDefinitions/tests/${f}.cpp "${local} (Recorder, Walk)")
  endforeach()
  foreach(f
      curves/nux_arith curves/nux_circle curves/nux_conic curves/nux_ptdir   # kPi, kMaxDim
      curves/nux_bsclass curves/nux_curve curves/nux_knotvec                  # as_bs, invalidate, dist
      fitting/nux_lsq fitting/nux_lsqcon                                      # set
      surfaces/nux_srfbez surfaces/nux_srfclass surfaces/nux_srfeval          # set_int, corner, Doubles, Work
      surfaces/nux_srfknot)                                                   # kn, nx, pv, step
    kr_unity_skip(nuxkernel src/Components/NurbsKernel/C/${f}.cpp "${local}")
  endforeach()
  foreach(f nux_smatTest nux_srfbezTest nux_lsqsrfTest nux_srfcrvTest nux_ptdirTest nux_srfparamTest nux_srfevalTest
      nux_evalTest nux_nuxiTest)  # Curve, knots_of
    kr_unity_skip(nuxkernel_C_tests src/Components/NurbsKernel/C/tests/${f}.cpp "${local}")
  endforeach()
  # CGAL's Handle class cannot follow OpenCASCADE's Handle macro in a batch.
  foreach(f nux_shboolClosureTest nux_tss_shellTest nux_cylboolTest)
    kr_unity_skip(nuxkernel_C_tests src/Components/NurbsKernel/C/tests/${f}.cpp "CGAL after OpenCASCADE's Handle")
  endforeach()
  kr_unity_skip(nuxkernel_C_bench src/Components/NurbsKernel/C/bench/nux_evalBench.cpp "${local}")
  kr_unity_skip(nuxkernel_Classes_tests src/Components/NurbsKernel/Classes/tests/nuxCompactSurfaceTest.cpp "${local}")
  kr_unity_skip(meshsmith src/Components/GeometryAlgorithms/Planar/SectorTests.cpp "${local} (cross)")
  foreach(f RaysTest SceneBoundingBoxTest TriangleTestsTest)
    kr_unity_skip(meshsmith_Spatial_tests src/Components/GeometryAlgorithms/Spatial/tests/${f}.cpp "${local} (box, CullDistanceGuard)")
  endforeach()
  kr_unity_skip(propwell_Support_tests src/Kernel/Support/tests/ResourceTests.cpp "${local}")
endfunction()
