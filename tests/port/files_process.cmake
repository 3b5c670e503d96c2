# What is no file where the game program reads one, movies it cannot read
# and files it writes where no folder is yet, on a real brmark_app process.
# A program of its own, since it needs brmark_app built.
if(TARGET brmark_app)
  add_executable(files_process_tests ${CMAKE_CURRENT_LIST_DIR}/files_process.cpp)
  target_link_libraries(files_process_tests PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(files_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  target_include_directories(files_process_tests PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(files_process_tests brmark_app romset)
  gtest_discover_tests(files_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
