# The test set's own list texts, and whether the programs carry that list.
target_link_libraries(board_tests PRIVATE romset_list romlist)
if(NOT BRMARK_ROM_LIST)
  target_compile_definitions(board_tests PRIVATE BRMARK_DEFAULT_ROM_LIST=1)
endif()
