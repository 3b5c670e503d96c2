# Runs the ROM check tool on a set that is not there: it must end with
# status 1 and the loader's one-line message.
execute_process(COMMAND ${TOOL} ${SET} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit status ${rc}, expected 1")
endif()
if(NOT err STREQUAL "there is no ${SET}\n")
  message(FATAL_ERROR "unexpected message: ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()

# Two sets: the one too many is named, with the usage, and nothing is loaded.
execute_process(COMMAND ${TOOL} ${SET} extra RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "two sets: exit status ${rc}, expected 2")
endif()
if(NOT err STREQUAL "\"extra\": only one ROM set is taken (\"${SET}\" is given already)\nusage: brmark_romcheck [ROMSET]\n")
  message(FATAL_ERROR "two sets: unexpected message: ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "two sets: unexpected output: ${out}")
endif()
