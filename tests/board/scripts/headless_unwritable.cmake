# The headless runner's picture and sound files, put where they cannot be
# written: the run is refused before a frame runs (status 1, no frame lines),
# with one line naming the path and the reason, and nothing waits on a pipe.
set(dir ${OUT})
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})
file(WRITE ${dir}/plain "a file")
execute_process(COMMAND mkfifo ${dir}/pipe RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo failed: ${made}")
endif()
set(cases
  "--picture|${dir}/plain/p.ppm|Not a directory"
  "--picture|${dir}/pipe|a named pipe, not a file"
  "--wav|${dir}/plain/s.wav|Not a directory"
  "--wav|${dir}/pipe|a named pipe, not a file"
  "--wav|/dev/full|a device, not a file")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 option)
  list(GET parts 1 path)
  list(GET parts 2 why)
  execute_process(COMMAND ${TOOL} --frames 10 ${option} ${path} ${SET}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${option} ${path}: exit status ${rc}, expected 1: ${err}")
  endif()
  if(NOT err STREQUAL "cannot write ${path}: ${why}\n")
    message(FATAL_ERROR "${option} ${path}: got: ${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "${option} ${path}: ran anyway: ${out}")
  endif()
endforeach()
execute_process(COMMAND test -p ${dir}/pipe RESULT_VARIABLE still)
if(NOT still EQUAL 0)
  message(FATAL_ERROR "the pipe was replaced")
endif()
file(READ ${dir}/plain plain)
if(NOT plain STREQUAL "a file")
  message(FATAL_ERROR "the file in the folder's place changed: ${plain}")
endif()
file(REMOVE_RECURSE ${dir})
