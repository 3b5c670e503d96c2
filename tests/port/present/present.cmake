# The GPU drivers' own allocations, for the in-process presenter tests.
find_package(X11 REQUIRED)
target_sources(port_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/port/driver_leaks.cpp)

# Vulkan without a driver: a program of its own, started with the loader's
# driver list pointed at an empty folder.
add_executable(present_fallback_tests ${CMAKE_CURRENT_SOURCE_DIR}/port/present/present_fallback.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/port/driver_leaks.cpp)
target_link_libraries(present_fallback_tests PRIVATE port GTest::gtest GTest::gtest_main)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no_vulkan_drivers)
add_test(NAME PresentFallback.NoGpuFallsBackToTheRenderer COMMAND present_fallback_tests)
set_tests_properties(PresentFallback.NoGpuFallsBackToTheRenderer PROPERTIES ENVIRONMENT
  "VK_DRIVER_FILES=${CMAKE_CURRENT_BINARY_DIR}/no_vulkan_drivers;VK_ICD_FILENAMES=${CMAKE_CURRENT_BINARY_DIR}/no_vulkan_drivers")
