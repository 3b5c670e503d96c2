# Helper programs of the launcher tests: a stand-in for the game program and
# a probe that runs an App from wherever a test copies it. Both land in one
# folder the tests know; the tests' scratch folders live in the build tree,
# so copies can be hard links.
include(${CMAKE_CURRENT_LIST_DIR}/standin.cmake)
set(_launcher_helpers ${BRMARK_LAUNCHER_HELPERS_DIR})
add_executable(launcher_probe ${CMAKE_CURRENT_SOURCE_DIR}/launcher/probe.cpp)
target_link_libraries(launcher_probe PRIVATE launcher)
set_target_properties(launcher_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_launcher_helpers})
add_dependencies(launcher_tests launcher_standin launcher_probe brmark-launcher)
target_compile_definitions(launcher_tests PRIVATE
  BRMARK_LAUNCHER_HELPERS="${_launcher_helpers}"
  BRMARK_LAUNCHER_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/launcher_scratch"
  BRMARK_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  BRMARK_LAUNCHER_GOLDENS="${CMAKE_CURRENT_SOURCE_DIR}/launcher/goldens")

# With the game program built, the launcher is tried with the real thing.
if(TARGET brmark_app)
  target_sources(launcher_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/launcher/game_program_e2e.cpp)
  add_dependencies(launcher_tests brmark_app)
endif()

# The in-process window tests start SDL's video, which keeps D-Bus's
# allocations for the process: the port tests' suppressions cover them.
target_sources(launcher_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/port/driver_leaks.cpp)
