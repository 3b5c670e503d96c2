# Turns a malformed ROM list file into texts the way the build does: the
# build must stop (non-zero status) with MESSAGE, and no source be written.
file(REMOVE ${OUT})
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${LIST} ${OUT} board/romset/rom_list_texts.h arcrun
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the list was accepted")
endif()
string(FIND "${err}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected \"${MESSAGE}\", got: ${err}")
endif()
if(EXISTS ${OUT})
  message(FATAL_ERROR "a source was written for a refused list")
endif()
