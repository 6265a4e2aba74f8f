# The add-on's resources, appended as the last step of every link: linking
# writes a fresh image, and rsrc replaces whatever follows it with the block.
# Changing the definitions (or the tool) relinks the add-on so the block
# follows them.
set(QUORVELS_RESOURCE_DEFINITIONS ${CMAKE_SOURCE_DIR}/resources/Quorvels.def)
add_dependencies(Quorvels rsrc)
set_property(TARGET Quorvels APPEND PROPERTY LINK_DEPENDS
  ${QUORVELS_RESOURCE_DEFINITIONS} $<TARGET_FILE:rsrc>)
add_custom_command(TARGET Quorvels POST_BUILD
  COMMAND rsrc attach ${QUORVELS_RESOURCE_DEFINITIONS} $<TARGET_FILE:Quorvels>
  COMMENT "Appending resources to the Quorvels add-on"
  VERBATIM)

# Installing rewrites the add-on (its RUNPATH, and with --strip the strip
# drops everything after the image), so the installed copy gets its block
# again. Deferred to the end of the top directory, so that this rule comes
# after the one that installs the add-on.
function(quorvels_install_resources)
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORVELS_PRIVATE_LIBDIR}/add-ons/Quorvels")
  install(CODE "
    message(STATUS \"Appending resources to: ${installed}\")
    execute_process(
      COMMAND \"$<TARGET_FILE:rsrc>\" attach \"${QUORVELS_RESOURCE_DEFINITIONS}\" \"${installed}\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"appending resources to ${installed} failed\")
    endif()")
endfunction()
cmake_language(DEFER CALL quorvels_install_resources)
