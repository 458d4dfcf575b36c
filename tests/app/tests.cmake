# The setup dialog on a virtual X display: Escape ends with 0, Return starts the show.
add_test(NAME setup_dialog_keys COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/setup_dialog_check.sh ${CMAKE_BINARY_DIR}/kelvane)
set_tests_properties(setup_dialog_keys PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
