# The ROM check tool on the test set (when it carries that set's list), and
# its failure path.
if(NOT BRMARK_ROM_LIST)
  add_test(NAME RomCheck.LoadsTheTestSet COMMAND brmark_romcheck ${BRMARK_ROMSET_DIR}/brmark.zip)
  set_tests_properties(RomCheck.LoadsTheTestSet PROPERTIES
    PASS_REGULAR_EXPRESSION "graphics +10485760 bytes  CRC32 [0-9a-f]+")
endif()
add_test(NAME RomCheck.FailsWithTheLoadersMessage
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:brmark_romcheck>
          -DSET=${BRMARK_ROMSET_DIR}/nothing.zip -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/romcheck_fails.cmake)
