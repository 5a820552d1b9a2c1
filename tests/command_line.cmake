# The flags test starts the game itself to see it answer --help, --version and wrong flags.
if(TARGET test_command_line)
  add_dependencies(test_command_line glimber2)
endif()
