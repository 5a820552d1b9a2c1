# Where an install puts things (relative to the prefix, /usr for the Debian package): the launcher
# in games/, the game itself and the modders' tools in lib/games/glimber2/, its data and the
# default world in share/games/glimber2/. Included before the tools so each can install itself.
set(G2_INSTALL_GAMESDIR games)
set(G2_INSTALL_LIBEXECDIR lib/games/glimber2)
set(G2_INSTALL_DATADIR share/games/glimber2)
set(G2_INSTALL_MAN6DIR share/man/man6)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# g2_install_tool(TARGET): installs a modders' tool beside the game and puts it on the path as
# games/glimber2-TARGET (a relative link, so the install can move), with the game's manual page
# standing in as its own (the manual describes every tool).
set(G2_LINK_DIR ${CMAKE_BINARY_DIR}/install_links)
function(g2_install_tool target)
  install(TARGETS ${target} RUNTIME DESTINATION ${G2_INSTALL_LIBEXECDIR})
  file(RELATIVE_PATH to_tool /${G2_INSTALL_GAMESDIR} /${G2_INSTALL_LIBEXECDIR}/${target})
  file(MAKE_DIRECTORY ${G2_LINK_DIR}/bin ${G2_LINK_DIR}/man)
  file(CREATE_LINK ${to_tool} ${G2_LINK_DIR}/bin/glimber2-${target} SYMBOLIC)
  file(CREATE_LINK glimber2.6.gz ${G2_LINK_DIR}/man/glimber2-${target}.6.gz SYMBOLIC)
  install(FILES ${G2_LINK_DIR}/bin/glimber2-${target} DESTINATION ${G2_INSTALL_GAMESDIR})
  install(FILES ${G2_LINK_DIR}/man/glimber2-${target}.6.gz DESTINATION ${G2_INSTALL_MAN6DIR})
endfunction()
