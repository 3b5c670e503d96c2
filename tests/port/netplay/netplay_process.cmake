# Two real brmark_app processes playing one game over the loopback. A
# program of its own, since it needs brmark_app built.
brmark_process_tests(netplay_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/netplay_process.cpp
  LIBS shared)
