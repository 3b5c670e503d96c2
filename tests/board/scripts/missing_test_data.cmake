# Runs a vector test program on a data folder that does not exist: without
# CI it must report its tests Skipped (status 0, none passed); with CI=true
# it must fail.
file(REMOVE_RECURSE ${NOWHERE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CI BRMARK_TESTDATA=${NOWHERE} ${PROGRAM}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "without CI: status ${rc}\n${out}${err}")
endif()
if(NOT out MATCHES "\\[  SKIPPED \\] [1-9]" OR out MATCHES "\\[  PASSED  \\] [1-9]")
  message(FATAL_ERROR "without CI the tests did not report Skipped:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env CI=true BRMARK_TESTDATA=${NOWHERE} ${PROGRAM}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT out MATCHES "test data missing under CI")
  message(FATAL_ERROR "with CI=true missing data did not fail the run (status ${rc}):\n${out}")
endif()
