# quorvels_runpath(TARGET DESTINATION DIR INSTALLED ENTRY... [BUILD ENTRY...])
#
# Gives an installed target the RUNPATH it keeps, in the build tree too.
# Left to itself CMake pads the build tree's RUNPATH with empty entries to
# make room for the installed one, and the loader takes an empty entry for
# the current folder: a library planted where a build-tree program is run
# from would be loaded. So the build tree carries the installed entries
# followed by its own (BUILD), and installing cuts the file down to the
# installed ones. Every entry is absolute or starts at $ORIGIN.
# Call it after the target's install() rule, so that it runs on the
# installed file.
function(quorvels_runpath target)
  cmake_parse_arguments(R "" "DESTINATION" "INSTALLED;BUILD" ${ARGN})
  foreach(entry IN LISTS R_INSTALLED R_BUILD)
    if(NOT entry MATCHES "^(/|\\$ORIGIN(/|$))")
      message(FATAL_ERROR "RUNPATH entry '${entry}' of ${target} is relative to the working directory")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${R_INSTALLED};${R_BUILD}")
  if(R_BUILD)
    string(JOIN ":" installed ${R_INSTALLED})
    install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${R_DESTINATION}/$<TARGET_FILE_NAME:${target}>\" NEW_RPATH \"${installed}\")")
  endif()
endfunction()
