# The presenter's window tests read the window back through X11.
find_package(X11 REQUIRED)
target_sources(port_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/port/present_x11.cpp)
target_link_libraries(port_tests PRIVATE X11::X11)
