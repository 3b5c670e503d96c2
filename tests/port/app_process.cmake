# The game program run as a process on the test set: exit codes, hash logs,
# scheduled states, the EEPROM over two runs. A program of its own, since it
# needs brmark_app built.
if(TARGET brmark_app)
  add_executable(app_process_tests ${CMAKE_CURRENT_LIST_DIR}/app_process.cpp)
  target_link_libraries(app_process_tests PRIVATE test_png ZLIB::ZLIB GTest::gtest GTest::gtest_main)
  target_compile_definitions(app_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(app_process_tests brmark_app romset romset_symbols)
  gtest_discover_tests(app_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
