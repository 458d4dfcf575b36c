# The build graph as a Makefile build meets it: every target alone from clean
# (touched, not built; see make_graph_check.sh). One configuration is enough, so the
# sanitizer build leaves it out.
if(NOT KELVANE_SANITIZE)
  add_test(NAME make_builds_every_target_alone
    COMMAND timeout -s KILL 240 sh ${CMAKE_CURRENT_LIST_DIR}/make_graph_check.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(make_builds_every_target_alone PROPERTIES TIMEOUT 300)
endif()
