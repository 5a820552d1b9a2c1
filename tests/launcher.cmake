# The launcher's links on a stand-in install (tests/package/launcher_links.sh): quick, no package.
if(G2_UNIT_TESTS)
  add_test(NAME package_launcher_links
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/launcher_links.sh ${CMAKE_BINARY_DIR}/packaging/glimber2
      ${G2_INSTALL_GAMESDIR} ${G2_INSTALL_LIBEXECDIR} ${G2_INSTALL_DATADIR})
endif()
