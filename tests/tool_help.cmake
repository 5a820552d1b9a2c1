# The flags test of the tools runs the tools themselves, so they must be built before it.
if(TARGET test_tool_help)
  foreach(tool worldc midi2wav midipatch soak)
    if(TARGET ${tool})
      add_dependencies(test_tool_help ${tool})
    endif()
  endforeach()
endif()
