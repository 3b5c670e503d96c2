# The windowed game program as a process on Xvfb's display: the picture
# paths, SDL's disk and dummy audio drivers, real X key events by xdotool,
# and the window's size. A program of its own, since it needs brmark_app.
if(TARGET brmark_app)
  add_executable(window_process_tests ${CMAKE_CURRENT_LIST_DIR}/window_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/present_x11.cpp)
  target_link_libraries(window_process_tests PRIVATE port X11::X11 GTest::gtest GTest::gtest_main)
  target_compile_definitions(window_process_tests PRIVATE
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(window_process_tests brmark_app romset romset_symbols)
  gtest_discover_tests(window_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endif()
