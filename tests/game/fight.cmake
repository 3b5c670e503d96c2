# The stand-in fight's tests run the test set and read its program's symbols.
target_link_libraries(game_tests PRIVATE romset_list)
add_dependencies(game_tests romset_symbols)
