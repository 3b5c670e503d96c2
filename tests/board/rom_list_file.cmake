# ROM list files: a fixture in every allowed form becomes texts the tests
# parse; malformed files stop the build with a message.
brmark_rom_list_library(romlist_fixture ${CMAKE_CURRENT_SOURCE_DIR}/board/data/fixture.romlist
                        tests/board/rom_list_fixture.h arcrun::fixture)
target_link_libraries(board_tests PRIVATE romlist_fixture)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(_case "unknown_entry|unknown entry \"bogus\"" "no_name|the set's name is missing")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _file)
  list(GET _case 1 _message)
  add_test(NAME RomListFile.Rejects_${_file}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/romset/rom_list_cpp.py
            ${CMAKE_CURRENT_SOURCE_DIR}/board/data/${_file}.romlist
            ${CMAKE_CURRENT_BINARY_DIR}/rejected_${_file}.cpp board/rom_list_texts.h arcrun)
  # The message comes only with a failure; the file must not be written.
  set_tests_properties(RomListFile.Rejects_${_file} PROPERTIES
    PASS_REGULAR_EXPRESSION "${_message}")
endforeach()
