# Sources that cannot share a unity batch in the test configurations.
#
#   kr_unity_skip(<target> <file below the source root> <why>)
#
# A unity batch compiles several sources as one, so file-local names (static
# functions, anonymous namespaces) of two sources in one batch collide. Such a
# source compiles alone until its names are made unique; the reason says which.
# Called after every target exists; a target missing from this configuration
# is passed over.

include_guard(GLOBAL)

function(kr_unity_skip target file why)
  if(NOT KR_UNITY OR NOT TARGET ${target})
    return()
  endif()
  if(NOT EXISTS ${KR_SOURCE_ROOT}/${file})
    message(FATAL_ERROR "kr_unity_skip: no source ${file}")
  endif()
  set_source_files_properties(${KR_SOURCE_ROOT}/${file} TARGET_DIRECTORY ${target}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(kr_apply_unity_skips)
  set(local "file-local helpers named like another unit's")
  kr_unity_skip(plinthar src/Components/Base/OS/FileTransport.cpp "${local} (fromNarrow)")
  kr_unity_skip(plinthar src/Components/Base/OS/Filename.cpp "${local} (fromNarrow)")
  kr_unity_skip(plinthar_Utility_tests src/Components/Base/Utility/tests/SignalTest.cpp "${local} (struct Plain)")
  foreach(f
      curves/nux_arith curves/nux_circle curves/nux_conic   # kPi
      curves/nux_bsclass                                    # as_bs
      curves/nux_curve                                      # invalidate
      fitting/nux_lsqcon                                    # set
      surfaces/nux_srfbez                                   # set_int, q_rat
      surfaces/nux_srfclass)                                # corner, Doubles
    kr_unity_skip(nuxkernel src/Components/NurbsKernel/C/${f}.cpp "${local}")
  endforeach()
endfunction()
