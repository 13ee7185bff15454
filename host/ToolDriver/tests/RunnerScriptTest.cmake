# The runner's --script: a stroke and a lock played, their steps printed and
# the page saved; then a stroke on the locked layer refused with its reason.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${RUNNER} --config ${CONFIG} --out ${OUT} --script ${SCRIPT} --page 160x120
                        --layers Paper,Ink --active Ink
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "runner exited ${rc}\n${out}\n${err}")
endif()
foreach(step "step create Stroke Operation" "step addStrokePoint\nstep applyStroke" "step endStroke"
             "step create Set Layer Lock Operation" "redraws [1-9]")
  if(NOT out MATCHES "${step}")
    message(FATAL_ERROR "no \"${step}\" in:\n${out}")
  endif()
endforeach()
file(SIZE ${OUT}/script.ils size)
if(size EQUAL 0)
  message(FATAL_ERROR "the saved page is empty")
endif()
get_filename_component(dir ${SCRIPT} DIRECTORY)
execute_process(COMMAND ${RUNNER} --config ${CONFIG} --out ${OUT} --script ${dir}/locked.script
                        --layers Paper,Ink --active Ink
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "step \"script\" failed: line 2 .*locked")
  message(FATAL_ERROR "a stroke on a locked layer: exit ${rc}\n${out}\n${err}")
endif()
execute_process(COMMAND ${RUNNER} --config ${CONFIG} --out ${OUT} --script ${SCRIPT} --page 0x5
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "step \"page\" failed")
  message(FATAL_ERROR "a page of no size: exit ${rc}\n${err}")
endif()
# The colour-replace tool alone: its widget needs a GUI application that
# nothing else in the run made.
# Fontconfig keeps its configuration until exit.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LSAN_OPTIONS=suppressions=${dir}/lsan.supp:print_suppressions=0"
                        ${RUNNER} --config ${CONFIG} --out ${OUT} --script ${dir}/colorreplace.script --page 160x120
                        --layers Paper,Ink --active Ink
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "step apply")
  message(FATAL_ERROR "a colour-replace run: exit ${rc}\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${OUT})
