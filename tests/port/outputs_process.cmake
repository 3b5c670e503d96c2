# Every output the player asks brmark_app for, given what it cannot write
# to and a disk that fills up part way, on a real process. A program of its
# own, since it needs brmark_app built.
if(TARGET brmark_app)
  add_executable(outputs_process_tests ${CMAKE_CURRENT_LIST_DIR}/outputs_process.cpp)
  target_link_libraries(outputs_process_tests PRIVATE shared GTest::gtest GTest::gtest_main)
  target_compile_definitions(outputs_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  target_include_directories(outputs_process_tests PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(outputs_process_tests brmark_app romset)
  gtest_discover_tests(outputs_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 1800)
endif()
