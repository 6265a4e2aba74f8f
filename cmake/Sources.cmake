# What each build is made of, written once. The Linux build (with its
# Wayland output and recording), the page (host/web/) and the .scr
# (host/win/) include this file, and the room check (CheckRooms.cmake) reads
# the same lists. Paths are from the source tree's top; quorvels_sources()
# gives them whole.

# The version, from the top CMakeLists.txt's project() line, for the builds
# that are projects of their own.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt quorvels_version_line
  REGEX "^project\\(Quorvels VERSION")
string(REGEX MATCH "[0-9]+\\.[0-9]+" QUORVELS_VERSION_NUMBER "${quorvels_version_line}")

# The module, as the platform would load it.
set(QUORVELS_MODULE_SOURCES
  saver/Quorvel.cpp
  animation/Seeding.cpp
  animation/FrameStep.cpp
  animation/HsvToRgb.cpp
  config/CreditsView.cpp)

# The kit's portable part: the platform's classes, the trace, the context.
set(QUORVELS_KIT_SOURCES
  kit/Context.cpp
  kit/DrawTarget.cpp
  kit/Font.cpp
  kit/FrameBuffer.cpp
  kit/InterfaceDefs.cpp
  kit/Message.cpp
  kit/Random.cpp
  kit/Screen.cpp
  kit/ScreenSaver.cpp
  kit/Trace.cpp
  kit/Trig.cpp
  kit/View.cpp
  kit/Utf8.cpp)

# The host's portable core, one library in every build.
set(QUORVELS_CORE_SOURCES
  host/core/BufferOutput.cpp
  host/core/FpsMeter.cpp
  host/core/Module.cpp
  host/core/Output.cpp
  host/core/RunLoop.cpp
  host/core/SaverSet.cpp
  host/core/Timing.cpp)

# Each platform's own: the kit's binding and backend, then the host.
set(QUORVELS_WEB_KIT_SOURCES
  kit/cairo/CairoFonts.cpp
  kit/cairo/CairoTarget.cpp
  kit/cairo/embedded/EmbeddedFace.cpp
  # The browser's C library keeps POSIX clocks: the Linux binding serves, and
  # its time(), srand(), rand(), sinf() and cosf() stand in for the C library's.
  kit/posix/root.cpp
  kit/web/CarriedFace.cpp
  kit/web/WebBackend.cpp
  kit/cairo/NoPng.cpp)
set(QUORVELS_WEB_HOST_SOURCES
  host/web/SideModule.cpp
  host/web/Clocks.cpp
  host/web/WebOutput.cpp
  host/web/Page.cpp)

set(QUORVELS_WIN_KIT_SOURCES
  kit/cairo/CairoBackend.cpp
  kit/cairo/CairoTarget.cpp
  kit/cairo/CairoFonts.cpp
  kit/cairo/embedded/EmbeddedFace.cpp
  kit/cairo/win/CarriedFace.cpp
  kit/win/root.cpp
  kit/cairo/NoPng.cpp)
set(QUORVELS_WIN_HOST_SOURCES
  host/win/Arguments.cpp
  host/win/Blit.cpp
  host/win/FrameTimer.cpp
  host/win/Run.cpp
  host/win/Screens.cpp
  host/win/Settings.cpp
  host/win/Text.cpp
  host/win/Clocks.cpp
  host/win/WholeFile.cpp)

set(QUORVELS_LINUX_HOST_SOURCES
  host/saverhost/DisplayOutput.cpp
  host/linux/Info.cpp
  host/linux/ElfModule.cpp
  host/linux/Options.cpp
  host/linux/OutputSet.cpp
  host/linux/Clocks.cpp
  host/linux/ShownFigures.cpp
  host/linux/SaverSetRun.cpp
  host/linux/Signals.cpp
  host/linux/MonoOutput.cpp
  host/linux/Progress.cpp
  host/headless/HeadlessOutput.cpp
  host/x11/X11Connection.cpp
  host/x11/X11Monitors.cpp
  host/x11/X11Pixels.cpp
  host/x11/PixelFormat.cpp
  host/x11/X11Output.cpp
  host/x11/X11Stock.cpp
  host/x11/ServerCanvas.cpp
  host/x11/XServerTarget.cpp)

# The Linux host's Wayland output (its protocol code is generated at build
# time, beside these).
set(QUORVELS_WAYLAND_HOST_SOURCES
  host/wayland/ShmBuffers.cpp
  host/wayland/WaylandDisplay.cpp
  host/wayland/WaylandSurface.cpp
  host/wayland/WaylandOutput.cpp)

# Recording: the library loaded only for a recorded run (FFmpeg's and
# libwebp's encoders behind a plain C table), and the host's side of it.
set(QUORVELS_RECORD_LIBRARY_SOURCES
  host/record/AvClip.cpp
  host/record/AvSupport.cpp
  host/record/ClipFormat.cpp
  host/record/ClipLibrary.cpp
  host/record/GifClip.cpp
  host/record/WebpClip.cpp)
set(QUORVELS_RECORD_HOST_SOURCES
  host/record/Recording.cpp
  host/record/RecordingOutput.cpp
  host/record/FrameQueue.cpp)

# The lists every build draws from, for the room check.
set(QUORVELS_SOURCE_LISTS MODULE KIT CORE WEB_KIT WEB_HOST WIN_KIT WIN_HOST LINUX_HOST
  WAYLAND_HOST RECORD_LIBRARY RECORD_HOST)

# out: the files of the lists named, whole paths from root.
function(quorvels_sources out root)
  set(files)
  foreach(list ${ARGN})
    foreach(file ${QUORVELS_${list}_SOURCES})
      list(APPEND files ${root}/${file})
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
