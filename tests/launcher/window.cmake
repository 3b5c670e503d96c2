# The launcher's window run for real on the test run's display: a program of
# its own whose tests run one at a time, and never beside the game program's
# window tests on the same display.
add_executable(launcher_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/launcher/window_runs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher/window_pictures.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher/pages_window_runs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/launcher/dialog_runs.cpp)
target_link_libraries(launcher_window_tests PRIVATE launcher test_png ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(launcher_window_tests PRIVATE
  BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}"
  BRMARK_LAUNCHER_HELPERS="${CMAKE_CURRENT_BINARY_DIR}/launcher_helpers"
  BRMARK_LAUNCHER_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/launcher_scratch"
  BRMARK_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  BRMARK_LAUNCHER_GOLDENS="${CMAKE_CURRENT_SOURCE_DIR}/launcher/goldens"
  BRMARK_LAUNCHER_PORTAL="${CMAKE_CURRENT_SOURCE_DIR}/launcher/fake_portal.py")
add_dependencies(launcher_window_tests launcher_standin brmark-launcher romset)
gtest_discover_tests(launcher_window_tests DISCOVERY_TIMEOUT 120 PROPERTIES RESOURCE_LOCK shared_display)
# The features page is shown with the real game program's feature list.
if(TARGET brmark_app)
  add_dependencies(launcher_window_tests brmark_app)
endif()
