# The editor's tests use its SDL-free edit operations and its playtest key.
if(TARGET test_worldedit)
  target_link_libraries(test_worldedit PRIVATE worldedit_core worldedit_play)
endif()
