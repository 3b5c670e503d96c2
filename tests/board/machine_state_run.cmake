# The 600-frame saved-state run: a program of its own, labelled long.
add_executable(machine_state_run ${CMAKE_CURRENT_LIST_DIR}/machine_state_run.cpp)
# With the hand-made native routines of the test program (tests/runtime).
target_link_libraries(machine_state_run PRIVATE native_routines arcrun romset_list ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(machine_state_run PRIVATE BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
add_dependencies(machine_state_run romset)
gtest_discover_tests(machine_state_run DISCOVERY_TIMEOUT 120 PROPERTIES LABELS long TIMEOUT 3000)
