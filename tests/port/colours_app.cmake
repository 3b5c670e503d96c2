# The game program with the test set's characters described to the colours
# module, and its tests as real processes. The program is brmark_app's own
# sources; the linker puts the test registration on top of the game's.
if(TARGET brmark_app)
  add_executable(brmark_app_colours ${CMAKE_SOURCE_DIR}/port/main.cpp ${CMAKE_CURRENT_LIST_DIR}/colours_app.cpp)
  target_link_libraries(brmark_app_colours PRIVATE port)
  target_link_options(brmark_app_colours PRIVATE -Wl,--wrap=_ZN6arcrun12RegisterGameEv)
  target_compile_definitions(brmark_app_colours PRIVATE BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(brmark_app_colours romset romset_symbols)

  # The tests build the program's registry too, to find their way in its menu.
  add_executable(colours_process_tests ${CMAKE_CURRENT_LIST_DIR}/colours_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/colours_app.cpp)
  target_link_libraries(colours_process_tests PRIVATE port test_png ZLIB::ZLIB GTest::gtest GTest::gtest_main)
  target_link_options(colours_process_tests PRIVATE -Wl,--wrap=_ZN6arcrun12RegisterGameEv)
  target_compile_definitions(colours_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app_colours>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(colours_process_tests brmark_app_colours romset romset_symbols)
  gtest_discover_tests(colours_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endif()
