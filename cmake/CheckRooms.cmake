# Checks that every source includes only what its room may include (the
# README's "Rooms" section): cairo, fontconfig and FreeType only inside
# kit/cairo/ and kit/web/ (the browser's backend); the carried face
# (kit/cairo/embedded/), shared by the platforms whose programs carry their
# own, no platform's headers and no fontconfig; portable files (the module,
# the kit's own files, host/core/) only the standard library, the platform's
# headers (saver/platform/) and other portable files. Each host keeps to its
# platform: no X11 in host/wayland/, host/web/ or host/win/, no Wayland
# outside host/wayland/, no other host's files; the Linux outputs build on
# host/linux/ and only host/saverhost/ includes them. Where the tree has
# cmake/Sources.cmake, each build's lists name files that are there and in
# the room the list is for, and the core's list is all of host/core/.
#
#   cmake -DSOURCE_DIR=<tree> -P CheckRooms.cmake
# Prints each include out of its room and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckRooms: give -DSOURCE_DIR=<source tree>")
endif()

# What the product is built from; tests/ and bench/ read images back with
# cairo and are not in any room.
set(checked kit host saver animation config tools)
# Portable: builds for every platform as it is.
set(portable_folders kit saver saver/platform animation config host/core)
set(portable_host)
set(standard
  algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
  climits cmath compare concepts cstdarg cstddef cstdint cstdio cstdlib cstring ctime cwchar
  deque exception functional initializer_list iomanip ios iosfwd iostream istream iterator
  limits list map memory mutex new numeric optional ostream queue random ratio set span sstream
  stack stdexcept string string_view system_error thread tuple type_traits typeinfo
  unordered_map unordered_set utility variant vector)
set(graphics_pattern "^(cairo|fontconfig/|ft2build\\.h|freetype|pango)")
set(carried_pattern "^(cairo|ft2build\\.h|freetype)")
set(x11_pattern "^(X11/|host/x11/)")
set(wayland_pattern "^(wayland-|libdecor|host/wayland/)|-client-protocol\\.h$")
set(windows_pattern "^(windows|shellapi|mmsystem|wingdi|winuser|shlobj)\\.h$|^(host|kit)/win/")
set(browser_pattern "^emscripten|^(host|kit)/web/")
# What each host's own room may include of the tree's files; its system
# headers are its own affair, but never another platform's. The icon maker
# (host/win/icon/) runs where the .scr is built and reads with tools/.
set(web_own "^(kit/[^/]+\\.h|host/(core|posix|web)/)")
set(win_own "^(kit/[^/]+\\.h|host/(core|win)/)")

file(GLOB platform_headers RELATIVE ${SOURCE_DIR}/saver/platform ${SOURCE_DIR}/saver/platform/*.h)

function(is_portable path out)
  get_filename_component(folder ${path} DIRECTORY)
  if(folder IN_LIST portable_folders OR path IN_LIST portable_host)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(sources)
foreach(room ${checked})
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${room}/*.h ${SOURCE_DIR}/${room}/*.cpp ${SOURCE_DIR}/${room}/*.c)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)

set(faults 0)
foreach(path ${sources})
  file(STRINGS ${SOURCE_DIR}/${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  is_portable(${path} portable)
  foreach(line ${lines})
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quote ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(quote STREQUAL "<")
      set(shown "<${name}>")
    else()
      set(shown "\"${name}\"")
    endif()
    set(why "")
    # The page's icon maker (host/web/icon/) runs where the page is built,
    # as the tests do, and writes its PNGs with cairo.
    if(name MATCHES "${graphics_pattern}" AND NOT path MATCHES "^kit/(cairo|web)/|^host/web/icon/")
      set(why "cairo, fontconfig and FreeType belong to kit/cairo/ and kit/web/")
    elseif(path MATCHES "^kit/cairo/embedded/")
      if(quote STREQUAL "<")
        if(NOT name MATCHES "${carried_pattern}" AND NOT name IN_LIST standard)
          set(why "the carried face includes only cairo, FreeType, the standard library and the kit")
        endif()
      elseif(NOT name MATCHES "^kit/" OR name MATCHES "^kit/(posix|win|web|cairo/win)/")
        set(why "the carried face includes only the kit, no platform's binding")
      endif()
    elseif(portable AND quote STREQUAL "<")
      if(NOT name IN_LIST standard AND NOT name IN_LIST platform_headers)
        set(why "a portable file includes only the standard library and the platform's headers")
      endif()
    elseif(portable)
      is_portable(${name} included_portable)
      if(NOT included_portable)
        set(why "a portable file includes only portable files")
      endif()
    endif()
    if(NOT why AND path MATCHES "^host/")
      if(name MATCHES "${x11_pattern}" AND path MATCHES "^host/(wayland|web|win|headless|record|posix)/")
        set(why "X11 belongs to host/x11/")
      elseif(name MATCHES "${wayland_pattern}" AND NOT path MATCHES "^host/(wayland|saverhost)/")
        set(why "Wayland belongs to host/wayland/")
      elseif(name MATCHES "${windows_pattern}" AND NOT path MATCHES "^host/win/")
        set(why "Win32 and the .scr belong to host/win/")
      elseif(name MATCHES "${browser_pattern}" AND NOT path MATCHES "^host/web/")
        set(why "emscripten and the page belong to host/web/")
      elseif(name MATCHES "^host/saverhost/" AND NOT path MATCHES "^host/saverhost/")
        set(why "host/saverhost/ picks the outputs; nothing below it includes it")
      elseif(name MATCHES "^host/(x11|wayland|headless|record)/" AND path MATCHES "^host/(core|posix|linux)/")
        set(why "host/linux/ is what the Linux outputs share; only host/saverhost/ includes an output")
      elseif(path MATCHES "^host/web/" AND quote STREQUAL "\"" AND NOT name MATCHES "${web_own}")
        set(why "the page includes only the kit's headers, host/core/, host/posix/ and its own")
      elseif(path MATCHES "^host/win/" AND NOT path MATCHES "^host/win/icon/"
             AND quote STREQUAL "\"" AND NOT name MATCHES "${win_own}")
        set(why "the .scr includes only the kit's headers, host/core/ and its own")
      endif()
    endif()
    if(why)
      message("${path}: #include ${shown}: ${why}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

# Each build's lists: every file there, in the room its list is for.
set(astray 0)
include(${SOURCE_DIR}/cmake/Sources.cmake OPTIONAL RESULT_VARIABLE lists_file)
if(lists_file)
  set(MODULE_room "^(saver|animation|config)/")
  set(KIT_room "^kit/[^/]+$")
  set(CORE_room "^host/core/")
  set(WEB_KIT_room "^kit/(cairo/|cairo/embedded/|posix/|web/)[^/]+$")
  set(WEB_HOST_room "^host/web/")
  set(WIN_KIT_room "^kit/(cairo/|cairo/embedded/|cairo/win/|win/)[^/]+$")
  set(WIN_HOST_room "^host/win/")
  set(LINUX_HOST_room "^host/(saverhost|linux|headless|x11)/")
  set(WAYLAND_HOST_room "^host/wayland/")
  set(RECORD_LIBRARY_room "^host/record/")
  set(RECORD_HOST_room "^host/record/")
  foreach(list ${QUORVELS_SOURCE_LISTS})
    foreach(file ${QUORVELS_${list}_SOURCES})
      if(NOT EXISTS ${SOURCE_DIR}/${file})
        message("cmake/Sources.cmake: ${list}: ${file} is not there")
        math(EXPR astray "${astray} + 1")
      elseif(NOT file MATCHES "${${list}_room}")
        message("cmake/Sources.cmake: ${list}: ${file} is not in that build's rooms")
        math(EXPR astray "${astray} + 1")
      endif()
    endforeach()
  endforeach()
  file(GLOB core_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/host/core/*.cpp)
  foreach(file ${core_files})
    if(NOT file IN_LIST QUORVELS_CORE_SOURCES)
      message("cmake/Sources.cmake: CORE: ${file} is in host/core/ but not in the core every host links")
      math(EXPR astray "${astray} + 1")
    endif()
  endforeach()
endif()

list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "CheckRooms: no sources under ${SOURCE_DIR}")
endif()
if(faults GREATER 0 OR astray GREATER 0)
  message(FATAL_ERROR "${faults} includes out of their rooms, ${astray} files of the build lists astray")
endif()
message("${count} sources, every include in its room")
