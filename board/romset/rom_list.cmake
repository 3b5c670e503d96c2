# The compiled-in ROM list: a ROM list file (format in the README) turned
# into the texts of board/romset/rom_list_texts.h at build time. It sits beside the
# board, not with the test set, so a build given a player's list needs
# nothing of the test toolchain.
set(BRMARK_ROM_LIST "" CACHE FILEPATH
    "ROM list file of the set to run (empty: the list of the test set the build makes)")

# A static library of list texts made from a list file: the header declares
# the texts, the namespace holds them. A malformed file stops the build with
# its name, line and item.
function(brmark_rom_list_library target list_file header namespace)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rom_list_cpp.py)
  set(_cpp ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${_cpp}
    COMMAND Python3::Interpreter ${_script} ${list_file} ${_cpp} ${header} ${namespace}
    DEPENDS ${list_file} ${_script}
    COMMENT "Writing the ROM list texts of ${list_file}"
    VERBATIM)
  add_library(${target} STATIC ${_cpp})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
