# The windowed game program as a process on Xvfb's display: the picture
# paths, SDL's disk and dummy audio drivers, real X key events by xdotool,
# the window's size, and the presenter's own window read back through X11.
# A program of its own, since it needs brmark_app.
if(TARGET brmark_app)
  add_executable(window_process_tests ${CMAKE_CURRENT_LIST_DIR}/window_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/present/present_window.cpp ${CMAKE_CURRENT_LIST_DIR}/present/present_x11.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver_leaks.cpp)
  target_link_libraries(window_process_tests PRIVATE port X11::X11 GTest::gtest GTest::gtest_main)
  # Mesa's software Vulkan by name, for the test of the path chosen on a
  # device that is the processor.
  file(GLOB _lavapipe_icd /usr/share/vulkan/icd.d/lvp_icd.*.json)
  list(GET _lavapipe_icd 0 _lavapipe_icd)
  target_compile_definitions(window_process_tests PRIVATE
    BRMARK_LAVAPIPE_ICD="${_lavapipe_icd}"
    BRMARK_APP="$<TARGET_FILE:brmark_app>"
    BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
  add_dependencies(window_process_tests brmark_app romset romset_symbols)
  # One at a time, and not beside the launcher's windows: the display's
  # key state is shared, and a key one test holds reaches another test's
  # window when it takes the focus.
  gtest_discover_tests(window_process_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600
    RESOURCE_LOCK shared_display)
endif()
