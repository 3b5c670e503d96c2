# The custom soundtrack and the sound side's developer tests run end to end
# through brmark_app on the test set; a program of its own, since it needs
# brmark_app built.
if(TARGET brmark_app)
  add_executable(sound_process_tests ${CMAKE_CURRENT_LIST_DIR}/soundtrack_process.cpp
                 ${CMAKE_SOURCE_DIR}/tests/port/sound_test_process.cpp)
  target_link_libraries(sound_process_tests PRIVATE port GTest::gtest GTest::gtest_main)
  target_include_directories(sound_process_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(sound_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(sound_process_tests brmark_app romset romset_symbols)
  gtest_discover_tests(sound_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
