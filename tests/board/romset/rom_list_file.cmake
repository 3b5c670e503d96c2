# ROM list files: a fixture in every allowed form becomes texts the tests
# parse; malformed files stop the build with the file, line and a message.
brmark_rom_list_library(romlist_fixture ${CMAKE_CURRENT_SOURCE_DIR}/board/romset/data/fixture.romlist
                        tests/board/romset/rom_list_fixture.h arcrun::fixture)
target_link_libraries(board_tests PRIVATE romlist_fixture)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_crc_message "the CRC must be 1 to 8 hexadecimal digits")
foreach(_case
    "unknown_entry|unknown entry \"bogus\""
    "no_name|the set's name is missing"
    "bad_crc_letters|bad_crc_letters.romlist:4: item \"b.bin:zz12\": ${_crc_message}"
    "bad_crc_empty|bad_crc_empty.romlist:3: item \"s2:\": ${_crc_message}"
    "bad_crc_long|bad_crc_long.romlist:3: item \"g2:123456789\": ${_crc_message}")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _file)
  list(GET _case 1 _message)
  add_test(NAME RomListFile.Rejects_${_file}
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE}
            -DSCRIPT=${CMAKE_SOURCE_DIR}/board/romset/rom_list_cpp.py
            -DLIST=${CMAKE_CURRENT_SOURCE_DIR}/board/romset/data/${_file}.romlist
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/rejected_${_file}.cpp
            "-DMESSAGE=${_message}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/rom_list_rejects.cmake)
endforeach()
