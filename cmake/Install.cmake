# The installed layout, as a distribution's own screen-saver hacks have it:
#   bin/saverhost, bin/quorvels-rsrc (the build's rsrc, under a name that
#                                 cannot clash with another package's)
#   lib/quorvels/                 the stand-in platform libraries (private)
#   lib/quorvels/add-ons/Quorvels the add-on
#   libexec/xscreensaver/quorvels the hack: a link to bin/saverhost, which
#                                 answers to that name as a hack does
#   share/xscreensaver/config/quorvels.xml, share/applications/screensavers/
#   quorvels.desktop, share/man/man1 and man6
install(TARGETS saverhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# It names itself after the file it runs as, so its messages follow.
install(PROGRAMS $<TARGET_FILE:rsrc> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quorvels-rsrc)
quorvels_runpath(saverhost DESTINATION ${CMAKE_INSTALL_BINDIR}
  INSTALLED "$ORIGIN/../${QUORVELS_PRIVATE_LIBDIR}" BUILD "$ORIGIN/../lib")
# As a target, so that the add-on gets its installed RUNPATH ($ORIGIN/..) and
# finds libnet.so and libroot.so, which the host does not load for it.
install(TARGETS Quorvels LIBRARY DESTINATION ${QUORVELS_PRIVATE_LIBDIR}/add-ons)
quorvels_runpath(Quorvels DESTINATION ${QUORVELS_PRIVATE_LIBDIR}/add-ons
  INSTALLED "$ORIGIN/.." BUILD "$ORIGIN/../lib")

# One program on disk. The host finds its libraries and the add-on from where
# the file really is, so a link works from any prefix.
set(QUORVELS_HACK_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
add_custom_command(TARGET saverhost POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink saverhost $<TARGET_FILE_DIR:saverhost>/quorvels
  VERBATIM)
file(RELATIVE_PATH _quorvels_hack_target
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver ${CMAKE_INSTALL_FULL_BINDIR}/saverhost)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-files)
file(CREATE_LINK ${_quorvels_hack_target} ${CMAKE_BINARY_DIR}/install-files/quorvels SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install-files/quorvels DESTINATION ${QUORVELS_HACK_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/host/linux/quorvels.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# The desktop entry names the hack by its full path, under the prefix given
# when installing (which may not be the one configured).
if(IS_ABSOLUTE ${QUORVELS_HACK_DIR})
  set(_quorvels_hack_dir ${QUORVELS_HACK_DIR})
else()
  set(_quorvels_hack_dir "\${CMAKE_INSTALL_PREFIX}/${QUORVELS_HACK_DIR}")
endif()
install(CODE "
  set(hack \"${_quorvels_hack_dir}/quorvels\")
  configure_file(\"${CMAKE_SOURCE_DIR}/host/linux/quorvels.desktop.in\"
    \"${CMAKE_BINARY_DIR}/install-files/quorvels.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install-files/quorvels.desktop\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers\")")
install(FILES ${CMAKE_SOURCE_DIR}/man/saverhost.1 ${CMAKE_SOURCE_DIR}/man/quorvels-rsrc.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/man/quorvels.6x
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
