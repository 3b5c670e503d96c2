# Movies, made-up input, scripts, run-ahead and the sound tests as a real
# brmark_app process on the test set. A program of its own, since it needs
# brmark_app built.
brmark_process_tests(movie_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_process.cpp)
