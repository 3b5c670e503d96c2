# The colours tests build a board on the test set for the calls that take one.
target_link_libraries(game_tests PRIVATE romset_list)
