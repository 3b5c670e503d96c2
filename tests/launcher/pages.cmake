# The launcher's in-process window tests start SDL's video and gamepads,
# whose D-Bus allocations outlive the leak check: the drivers' suppressions.
target_sources(launcher_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/port/driver_leaks.cpp)
