# Hand-made native versions of routines of the test set's 68000 program, with
# entry and range tables of their own (native/routines.cpp defines
# kNativeCode, so the generated, empty one is not linked in), and the tests
# that run the board with them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(BRMARK_M68K_NM m68k-linux-gnu-nm REQUIRED)
set(_native_dir ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native)
set(_native_syms ${CMAKE_CURRENT_BINARY_DIR}/native/native_symbols.h)
add_custom_command(
  OUTPUT ${_native_syms}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/native
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native_symbols.py
          ${BRMARK_M68K_NM} ${CMAKE_BINARY_DIR}/tests/romset/m68k.elf ${_native_syms}
  DEPENDS ${CMAKE_BINARY_DIR}/tests/romset/m68k.bin ${CMAKE_CURRENT_SOURCE_DIR}/runtime/native_symbols.py
  COMMENT "Reading the labels of the test program's native.s"
  VERBATIM)
add_custom_target(native_symbols DEPENDS ${_native_syms})
add_dependencies(native_symbols romset)

# Object library: its objects (kNativeCode among them) always reach the link.
add_library(native_routines OBJECT ${_native_dir}/routines.cpp ${_native_syms})
target_include_directories(native_routines PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/native ${_native_dir})
target_link_libraries(native_routines PUBLIC arcrun)
add_dependencies(native_routines native_symbols)

file(GLOB _native_tests CONFIGURE_DEPENDS ${_native_dir}/*_test.cpp)
add_executable(runtime_native_tests ${_native_tests})
target_link_libraries(runtime_native_tests PRIVATE native_routines arcrun romset_list
  GTest::gtest GTest::gtest_main)
target_compile_definitions(runtime_native_tests PRIVATE BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
add_dependencies(runtime_native_tests romset)
gtest_discover_tests(runtime_native_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 1200)
