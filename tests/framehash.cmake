# The per-stage picture and sound hashes of demonstration games on the default world are kept in
# tests/framehash/totals.txt: a change of the game's behaviour fails this test unless the commit
# regenerates the file on purpose (see README.md, "Benchmarks").
if(G2_UNIT_TESTS AND TARGET framehash)
  add_test(NAME framehash_totals
    COMMAND ${CMAKE_COMMAND} -DFRAMEHASH=$<TARGET_FILE:framehash> -DRUN_DIR=${G2_RUN_DIR}
      -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/framehash/totals.txt
      -P ${CMAKE_CURRENT_SOURCE_DIR}/framehash/compare.cmake)
  set_tests_properties(framehash_totals PROPERTIES TIMEOUT 1500)
endif()
