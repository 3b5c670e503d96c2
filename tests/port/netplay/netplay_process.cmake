# Two real brmark_app processes playing one game over the loopback. A
# program of its own, since it needs brmark_app built.
if(TARGET brmark_app)
  add_executable(netplay_process_tests ${CMAKE_CURRENT_LIST_DIR}/netplay_process.cpp)
  target_link_libraries(netplay_process_tests PRIVATE shared GTest::gtest GTest::gtest_main)
  target_compile_definitions(netplay_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(netplay_process_tests brmark_app romset)
  gtest_discover_tests(netplay_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
