# The game program run as a process on the test set: exit codes, hash logs,
# scheduled states, the EEPROM over two runs. A program of its own, since it
# needs brmark_app built.
brmark_process_tests(app_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_process.cpp
  LIBS test_png ZLIB::ZLIB
  DEPENDS romset_symbols)
