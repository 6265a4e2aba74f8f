# The Wayland output: its sources join saverhost_core, and the protocol code
# is generated at build time by wayland-scanner from the protocol files.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon libdecor-0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()

set(_wayland_generated ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${_wayland_generated})
set(_wayland_protocols
  xdg-shell=${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  presentation-time=${WAYLAND_PROTOCOLS_DIR}/stable/presentation-time/presentation-time.xml
  viewporter=${WAYLAND_PROTOCOLS_DIR}/stable/viewporter/viewporter.xml
  fractional-scale=${WAYLAND_PROTOCOLS_DIR}/staging/fractional-scale/fractional-scale-v1.xml
  xdg-decoration=${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  layer-shell=${CMAKE_CURRENT_SOURCE_DIR}/wayland/protocols/wlr-layer-shell-unstable-v1.xml)
set(_wayland_sources)
foreach(entry ${_wayland_protocols})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 xml)
  add_custom_command(
    OUTPUT ${_wayland_generated}/${name}-client.h ${_wayland_generated}/${name}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${_wayland_generated}/${name}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${_wayland_generated}/${name}-protocol.c
    DEPENDS ${xml}
    COMMENT "wayland-scanner ${name}")
  list(APPEND _wayland_sources ${_wayland_generated}/${name}-client.h
    ${_wayland_generated}/${name}-protocol.c)
endforeach()

quorvels_sources(_wayland_files ${CMAKE_SOURCE_DIR} WAYLAND_HOST)
target_sources(saverhost_core PRIVATE ${_wayland_sources} ${_wayland_files})
target_include_directories(saverhost_core PRIVATE ${_wayland_generated})
target_link_libraries(saverhost_core PRIVATE PkgConfig::WAYLAND)
