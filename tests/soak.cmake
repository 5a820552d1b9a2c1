# A short soak of the engine: random and hostile worlds played with every frame checked. In the
# sanitizer build (G2_SANITIZE) it runs under AddressSanitizer and UndefinedBehaviorSanitizer.
if(G2_SANITIZE)
  add_test(NAME soak_short COMMAND soak --frames 300000 --seed 1 --frame-ms 40 --quiet)
else()
  add_test(NAME soak_short COMMAND soak --frames 100000 --seed 1 --quiet)
endif()
set_tests_properties(soak_short PROPERTIES TIMEOUT 1500)
