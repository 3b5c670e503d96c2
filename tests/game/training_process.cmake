# The training session in brmark_app as a real process on the test set's
# stand-in game. A program of its own, since it needs brmark_app built.
if(TARGET brmark_app)
  add_executable(training_process_tests ${CMAKE_CURRENT_LIST_DIR}/training_process.cpp)
  target_link_libraries(training_process_tests PRIVATE shared test_png ZLIB::ZLIB GTest::gtest GTest::gtest_main)
  target_compile_definitions(training_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(training_process_tests brmark_app romset romset_symbols)
  gtest_discover_tests(training_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 1800)
endif()
