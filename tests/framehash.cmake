# The per-stage picture and sound hashes of demonstration games on the default world are kept in
# tests/framehash/totals.txt: a change of the game's behaviour fails this test unless the commit
# regenerates the file on purpose (see README.md, "Benchmarks"). It checks behaviour, not memory
# (the demonstration-game tests play every stage under the sanitizers), so it runs from the plain
# build only: with the window tests there, beside them at a lower priority, started first.
if(TARGET framehash AND NOT G2_SANITIZE AND (G2_UNIT_TESTS OR G2_WINDOW_TESTS_ON))
  add_test(NAME framehash_totals
    COMMAND nice -n 10 ${CMAKE_COMMAND} -DFRAMEHASH=$<TARGET_FILE:framehash> -DRUN_DIR=${G2_RUN_DIR}
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/framehash/totals.txt
      -P ${CMAKE_CURRENT_SOURCE_DIR}/framehash/compare.cmake)
  set_tests_properties(framehash_totals PROPERTIES TIMEOUT 1500 COST 1000)
endif()
