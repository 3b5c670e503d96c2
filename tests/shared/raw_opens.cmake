# The product code read as text: every raw open of a file outside the file
# layer. A program of its own, given the checkout to read.
add_executable(raw_opens_tests ${CMAKE_CURRENT_LIST_DIR}/raw_opens.cpp)
target_link_libraries(raw_opens_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(raw_opens_tests PRIVATE BRMARK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(raw_opens_tests DISCOVERY_TIMEOUT 120)
