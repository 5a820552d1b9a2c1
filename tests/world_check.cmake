# Every world the build places in the run folder keeps the rules of worldc check.
if(G2_UNIT_TESTS)
  add_test(NAME world_check_built_worlds
    COMMAND bash -c "set -e; n=0; while IFS= read -r f; do $<TARGET_FILE:worldc> check \"$f\"; n=$((n+1)); done < <(find \"$1\" -iname '*.gld'); test $n -gt 0"
      _ ${G2_RUN_DIR}/world)
endif()

# The picture tests read PNG files back through libpng.
target_link_libraries(test_world_render PRIVATE PNG::PNG)

# The playtest tests run the tool itself.
add_dependencies(test_playtest playtest)
