# Files the game program reads and writes back, given content not of their
# kind, and each kind's bound, on a real brmark_app process. A program of
# its own, since it needs brmark_app built.
brmark_process_tests(kinds_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kinds_process.cpp
  LIBS arcrun)
