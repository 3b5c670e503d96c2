# Every output the player asks brmark_app for, given what it cannot write
# to and a disk that fills up part way, on a real process. A program of its
# own, since it needs brmark_app built.
brmark_process_tests(outputs_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/outputs_process.cpp
  LIBS shared
  TIMEOUT 1800)
