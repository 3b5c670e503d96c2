# The board tests read the test program's variables by symbol.
add_dependencies(board_tests romset_symbols)
