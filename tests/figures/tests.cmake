# figurepath end to end on the yard fixture: the table, the closing summary, CSV and
# a plot (its refusals: figurepath_run_test.cpp). Each run is bounded by timeout.
set(FIGUREPATH $<TARGET_FILE:figurepath>)
set(FIGURES_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures/figures)
set(FIGUREPATH_ENV "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
set(FIGUREPATH_YARD --body Body --parts Hat,Nose --door Door ${FIGURES_FIXTURES}/yard.ase ${FIGURES_FIXTURES}/walk.script)

add_test(NAME figurepath_table
  COMMAND timeout -s KILL 60 ${FIGUREPATH} --every 1 ${FIGUREPATH_YARD})
set_tests_properties(figurepath_table PROPERTIES ENVIRONMENT "${FIGUREPATH_ENV}"
  PASS_REGULAR_EXPRESSION "body Body: 10 vertices.*\n   1\\.020 figure +100\\.00 +50\\.00 +-145\\.00 +0\\.0 +200\\.0 - +20\\.00 +0\\.00  start\n.*   5\\.020 figure .* walk\\+jump .*door open\n.*# figure: started; travelled x 100\\.0 \\.\\. 41[0-9]\\.[0-9], y 50\\.0 \\.\\. 5[0-9][0-9]\\.[0-9]; every command ran")

add_test(NAME figurepath_csv
  COMMAND timeout -s KILL 60 ${FIGUREPATH} --csv --every 0 --to 2 ${FIGUREPATH_YARD})
set_tests_properties(figurepath_csv PROPERTIES ENVIRONMENT "${FIGUREPATH_ENV}"
  PASS_REGULAR_EXPRESSION "^time,figure,x,y,z,heading,speed,flags,hop,door,event\n0\\.020,figure,100\\.00,50\\.00,-145\\.00,0\\.0,200\\.0,-,20\\.00,0\\.000,\n")

add_test(NAME figurepath_plot
  COMMAND sh -c "d=$(mktemp -d) && timeout -s KILL 60 \"$0\" --plot $d/p.png \"$@\" > /dev/null && test -s $d/p.png; r=$?; rm -rf $d; exit $r" ${FIGUREPATH} ${FIGUREPATH_YARD})
set_tests_properties(figurepath_plot PROPERTIES ENVIRONMENT "${FIGUREPATH_ENV}")

# A figure walking into the closed door: the contact is listed as it begins and ends
# and summed up; ignoring the door clears it.
add_test(NAME figurepath_contacts
  COMMAND timeout -s KILL 60 ${FIGUREPATH} --body Body --parts Hat,Nose --door Door --facing 130 --every 1 ${FIGURES_FIXTURES}/yard.ase ${FIGURES_FIXTURES}/door.script)
set_tests_properties(figurepath_contacts PROPERTIES ENVIRONMENT "${FIGUREPATH_ENV}"
  PASS_REGULAR_EXPRESSION "touches Door\n.*clear of Door\n.*# figure touches Door from 1\\.[12][0-9] to 1\\.[78][0-9] s")
add_test(NAME figurepath_contacts_ignored
  COMMAND timeout -s KILL 60 ${FIGUREPATH} --ignore Door --body Body --parts Hat,Nose --door Door --facing 130 ${FIGURES_FIXTURES}/yard.ase ${FIGURES_FIXTURES}/door.script)
set_tests_properties(figurepath_contacts_ignored PROPERTIES ENVIRONMENT "${FIGUREPATH_ENV}"
  PASS_REGULAR_EXPRESSION "# figure: no contacts \\(reach 25\\.0, height 85\\.0\\)")
# test_figures (figurepath_run_test.cpp) runs the tool itself: it must be built first.
add_dependencies(test_figures figurepath)
