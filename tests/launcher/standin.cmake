# The stand-in for the game program (standin.cpp). The launcher's tests use
# it, and so does the launcher benchmark, which is built without the tests:
# whichever comes first defines it, in the folder both look in.
set(BRMARK_LAUNCHER_HELPERS_DIR ${CMAKE_BINARY_DIR}/tests/launcher_helpers)
if(NOT TARGET launcher_standin)
  add_executable(launcher_standin ${CMAKE_SOURCE_DIR}/tests/launcher/standin.cpp)
  target_link_libraries(launcher_standin PRIVATE shared)
  set_target_properties(launcher_standin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BRMARK_LAUNCHER_HELPERS_DIR})
endif()
