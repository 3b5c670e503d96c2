# Every file the game program reads or writes, with every kind of thing at its
# name, through a real brmark_app process: one test per file and kind, so
# that they run side by side. A program of its own, since it needs
# brmark_app built.
brmark_process_tests(file_walk_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_walk.cpp
  LIBS shared test_other_user)
