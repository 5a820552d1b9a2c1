# The midi2wav tests run the tool itself, so it must be built before them.
if(TARGET test_midi2wav AND TARGET midi2wav)
  add_dependencies(test_midi2wav midi2wav)
endif()
