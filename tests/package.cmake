# Validation of the desktop entry and the software-centre metadata that the package installs.
find_program(G2_DESKTOP_VALIDATE desktop-file-validate)
find_program(G2_APPSTREAMCLI appstreamcli)
foreach(tool G2_DESKTOP_VALIDATE G2_APPSTREAMCLI)
  if(NOT ${tool})
    message(WARNING "${tool} not found (scripts/deps.sh --test installs it): its check will fail")
    set(${tool} false)
  endif()
endforeach()
if(G2_UNIT_TESTS)
  add_test(NAME package_desktop_entry
    COMMAND ${G2_DESKTOP_VALIDATE} ${CMAKE_SOURCE_DIR}/packaging/org.glimber2.glimber2.desktop)
  # Warnings and pedantic remarks fail the check too; --no-net: the check must not need the network.
  add_test(NAME package_metainfo
    COMMAND ${G2_APPSTREAMCLI} validate --no-net --pedantic --explain
      ${CMAKE_BINARY_DIR}/packaging/org.glimber2.glimber2.metainfo.xml)
  set_tests_properties(package_desktop_entry PROPERTIES FAIL_REGULAR_EXPRESSION "error:;warning:")
  set_tests_properties(package_metainfo PROPERTIES FAIL_REGULAR_EXPRESSION "[EWP]: org\\.glimber2")
endif()

# The package itself, unpacked and played through its launcher (tests/package/package_deb.sh).
# Making the package and running lintian take a few minutes on a busy machine.
if(G2_WINDOW_TESTS_ON)
  add_test(NAME package_deb
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/package_deb.sh ${G2_RUN_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 1500 RUN_SERIAL TRUE)
endif()
