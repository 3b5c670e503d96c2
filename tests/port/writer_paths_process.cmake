# The paths the game program writes to, as the file layer walks them: folders
# made deep, the longest names, a descriptor of a deleted file and another
# user's folder in a shared one, on a real brmark_app process.
brmark_process_tests(writer_paths_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_paths_process.cpp)
