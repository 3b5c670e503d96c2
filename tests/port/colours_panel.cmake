# The colour editor panel's tests build a board on the test set.
target_link_libraries(port_tests PRIVATE romset_list)
