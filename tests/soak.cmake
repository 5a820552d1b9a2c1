# A short soak of the engine: random and hostile worlds played with every frame checked. In the
# sanitizer build (G2_SANITIZE) it runs under AddressSanitizer and UndefinedBehaviorSanitizer.
if(G2_UNIT_TESTS)
  if(G2_SANITIZE)
    add_test(NAME soak_short COMMAND soak --frames 300000 --seed 1 --frame-ms 40 --quiet)
  else()
    add_test(NAME soak_short COMMAND soak --frames 100000 --seed 1 --quiet)
  endif()
  # Minutes long: started among the first (see G2_LONG_TEST_PROGRAMS).
  set_tests_properties(soak_short PROPERTIES TIMEOUT 1500 COST 100)
  # A hostile stage whose late-appearing enemy is crushed first drives the enemy count below zero,
  # as the game's rules allow; the soak must accept that and play on.
  add_test(NAME soak_enemy_count_below_zero COMMAND soak --frames 3000 --seed 20261216 --game 2030 --quiet)
  # A hostile world cleared into the next area: its introduction is shown while the players and the
  # enemy slots still hold the last stage's values, which the soak must accept.
  add_test(NAME soak_next_area_introduction COMMAND soak --frames 3000 --seed 20261216 --game 2666 --quiet)
endif()
