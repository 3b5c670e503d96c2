# What is no file where the game program reads one, movies it cannot read
# and files it writes where no folder is yet, on a real brmark_app process.
# A program of its own, since it needs brmark_app built.
brmark_process_tests(files_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_process.cpp)
