# A run ended by a signal, on a real brmark_app process: the files it
# writes whole, its status and line, and a second signal's end. A program
# of its own, since it needs brmark_app built.
brmark_process_tests(stop_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stop_process.cpp)
