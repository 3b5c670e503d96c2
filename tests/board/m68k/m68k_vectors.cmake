# The external 68000 single-step vectors, in a program of their own: about
# 15 s under the sanitizers on a quiet machine, a minute on a busy one.
add_executable(m68k_vectors_tests ${CMAKE_CURRENT_LIST_DIR}/m68k_vectors.cpp)
target_link_libraries(m68k_vectors_tests PRIVATE arcrun ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(m68k_vectors_tests PRIVATE BRMARK_TESTDATA="${BRMARK_TESTDATA}")
add_test(NAME M68KVectors COMMAND m68k_vectors_tests)
# A run without its data reports Skipped, never Passed.
set_tests_properties(M68KVectors PROPERTIES LABELS long TIMEOUT 600
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
