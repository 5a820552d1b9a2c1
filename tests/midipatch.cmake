# The midipatch tests use the tool's own library.
if(TARGET test_midipatch AND TARGET midipatch_core)
  target_link_libraries(test_midipatch PRIVATE midipatch_core)
endif()
# ... and run the tool itself.
if(TARGET test_midipatch AND TARGET midipatch)
  add_dependencies(test_midipatch midipatch)
endif()
