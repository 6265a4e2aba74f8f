# The add-on's resources, appended as the last step of every link: linking
# writes a fresh image, and rsrc replaces whatever follows it with the block.
# Changing the definitions relinks the add-on so the block follows them.
set(QUORVELS_RESOURCE_DEFINITIONS ${CMAKE_SOURCE_DIR}/resources/Quorvels.def)
add_dependencies(Quorvels rsrc)
set_property(TARGET Quorvels APPEND PROPERTY LINK_DEPENDS
  ${QUORVELS_RESOURCE_DEFINITIONS} $<TARGET_FILE:rsrc>)
add_custom_command(TARGET Quorvels POST_BUILD
  COMMAND rsrc attach ${QUORVELS_RESOURCE_DEFINITIONS} $<TARGET_FILE:Quorvels>
  COMMENT "Appending resources to the Quorvels add-on"
  VERBATIM)
