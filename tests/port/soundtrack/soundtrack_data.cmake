# Inputs the decoder tests cannot make at test time (damaged files found by
# fuzzing).
target_compile_definitions(port_tests PRIVATE BRMARK_PORT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/port/soundtrack/data")
