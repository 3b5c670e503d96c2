# Every file the game program reads or writes, with every kind of thing at its
# name, through a real brmark_app process: one test per file and kind, so
# that they run side by side. A program of its own, since it needs
# brmark_app built.
if(TARGET brmark_app)
  add_executable(file_walk_tests ${CMAKE_CURRENT_LIST_DIR}/file_walk.cpp)
  target_link_libraries(file_walk_tests PRIVATE shared test_other_user GTest::gtest GTest::gtest_main)
  target_include_directories(file_walk_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(file_walk_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(file_walk_tests brmark_app romset)
  gtest_discover_tests(file_walk_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
