# The headless tool as a real process: its outputs held against the ROM
# set's files and each other, and a signal ending it as its last frame.
brmark_process_tests(headless_tool_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless_tool_process.cpp
  DEPENDS brmark_headless)
if(TARGET headless_tool_process_tests)
  target_compile_definitions(headless_tool_process_tests PRIVATE BRMARK_HEADLESS="$<TARGET_FILE:brmark_headless>")
endif()
