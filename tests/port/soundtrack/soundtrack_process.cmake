# The custom soundtrack and the sound side's developer tests run end to end
# through brmark_app on the test set; a program of its own, since it needs
# brmark_app built.
brmark_process_tests(sound_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundtrack_process.cpp
          ${CMAKE_SOURCE_DIR}/tests/port/sound_test_process.cpp
  LIBS port
  DEPENDS romset_symbols)
