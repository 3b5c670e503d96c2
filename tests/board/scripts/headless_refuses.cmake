# The headless runner refuses bad numbers and arguments before it runs
# anything: status 2, a message naming the option and the value, and no
# picture written.
set(cases
  "--frames 0|--frames: \"0\" is not a valid value"
  "--frames 100000001|--frames: \"100000001\" is not a valid value"
  "--frames 18446744073709551617|is not a valid value"
  "--frames -1|--frames: \"-1\" is not a valid value"
  "--frames 12x|--frames: \"12x\" is not a valid value"
  "--frames 1e1|--frames: \"1e1\" is not a valid value"
  "--frames 10 --picture-frame 0 --picture ${OUT}|--picture-frame: \"0\" is not a valid value"
  "--frames 10 --picture-frame 11 --picture ${OUT}|--picture-frame 11 is past the last frame (--frames 10)"
  "--picture-frame 601 --picture ${OUT}|--picture-frame 601 is past the last frame (--frames 600)"
  "--wide 65|--wide: \"65\" is not a valid value"
  "--wide 6x|--wide: \"6x\" is not a valid value"
  "--bogus 5|\"--bogus\" is not an option"
  "${SET}|\"${SET}\": only one ROM set is taken (\"${SET}\" is given already)")
file(REMOVE ${OUT})
foreach(c IN LISTS cases)
  string(FIND "${c}" "|" bar)
  string(SUBSTRING "${c}" 0 ${bar} args)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${c}" ${from} -1 expected)
  separate_arguments(args UNIX_COMMAND "${args}")
  execute_process(COMMAND ${TOOL} ${args} ${SET} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "${args}: exit status ${rc}, expected 2")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${args}: expected \"${expected}\", got: ${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "${args}: ran anyway: ${out}")
  endif()
  if(EXISTS ${OUT})
    message(FATAL_ERROR "${args}: a picture was written")
  endif()
endforeach()
