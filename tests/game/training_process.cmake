# The training session in brmark_app as a real process on the test set's
# stand-in game. A program of its own, since it needs brmark_app built.
brmark_process_tests(training_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/training_process.cpp
  LIBS shared test_png ZLIB::ZLIB
  DEPENDS romset_symbols
  TIMEOUT 1800)
