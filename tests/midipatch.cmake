# The midipatch tests use the tool's own library.
if(TARGET test_midipatch AND TARGET midipatch_core)
  target_link_libraries(test_midipatch PRIVATE midipatch_core)
endif()
