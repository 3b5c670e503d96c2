# The Z80 checks against external data: the CP/M exercisers and the
# single-step vectors. They take minutes, so they carry the label "long".
add_executable(z80_external_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/board/z80/z80_zex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/board/z80/z80_singlestep.cpp)
target_link_libraries(z80_external_tests PRIVATE arcrun ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(z80_external_tests PRIVATE BRMARK_TESTDATA="${BRMARK_TESTDATA}")
gtest_discover_tests(z80_external_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS long TIMEOUT 3000)

# Without their data the vector programs report Skipped, and under CI=true
# they fail: each is run on a folder that does not exist.
foreach(_program m68k_vectors_tests z80_external_tests)
  add_test(NAME TestData.MissingDataIn_${_program}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${_program}>
            -DNOWHERE=${CMAKE_CURRENT_BINARY_DIR}/no_test_data
            -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/missing_test_data.cmake)
endforeach()
