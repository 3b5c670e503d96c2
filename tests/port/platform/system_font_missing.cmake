# Text with fontconfig given no fonts at all: a program of its own, since the
# face is looked up once per process.
add_executable(system_font_missing_tests ${CMAKE_CURRENT_SOURCE_DIR}/port/platform/system_font_missing.cpp)
target_link_libraries(system_font_missing_tests PRIVATE port GTest::gtest GTest::gtest_main)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/no_fonts.conf "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n")
add_test(NAME SystemFontMissing.DrawsNothingAndMeasuresOne COMMAND system_font_missing_tests)
set_tests_properties(SystemFontMissing.DrawsNothingAndMeasuresOne PROPERTIES
  ENVIRONMENT "FONTCONFIG_FILE=${CMAKE_CURRENT_BINARY_DIR}/no_fonts.conf")
