# The songs report's readers are unit-tested against small songs built in memory.
if(TARGET test_songreport)
  target_link_libraries(test_songreport PRIVATE songreport_core)
endif()
