# Movies, made-up input, scripts, run-ahead and the sound tests as a real
# brmark_app process on the test set. A program of its own, since it needs
# brmark_app built.
if(TARGET brmark_app)
  add_executable(movie_process_tests ${CMAKE_CURRENT_LIST_DIR}/movie_process.cpp)
  target_link_libraries(movie_process_tests PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(movie_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(movie_process_tests brmark_app romset)
  gtest_discover_tests(movie_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
