#!/usr/bin/env bash
# Cross-builds the drawing libraries the .scr links statically: pixman,
# FreeType and cairo (image surface and FreeType fonts only), from Debian's
# source packages, into PREFIX. Sources come through an apt configuration of
# our own under the build folder, so the machine's apt state is left alone.
# Each library is built once; a finished one leaves a stamp.
#
# Usage: host/win/deps.sh BUILD_DIR   (libraries land in BUILD_DIR/deps/prefix)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/debian-sources.sh"
build=$(mkdir -p "$1" && cd "$1" && pwd)
deps=$build/deps
prefix=$deps/prefix
host=x86_64-w64-mingw32
jobs=$(nproc)
mkdir -p "$deps/src" "$prefix"

say() { echo "windows deps: $*" >&2; }
fail() { echo "windows deps: $*" >&2; exit 1; }

# The sources once; a stamp records them.
fetch_sources() {
  [ -f "$deps/src/.fetched" ] && return 0
  debian_sources "$deps/src" "$deps/apt" "windows deps" || exit 1
  touch "$deps/src/.fetched"
}

# One unpacked tree per package, named by the package.
unpack() {
  local name=$1 dir=$deps/src/$1
  [ -d "$dir" ] && { echo "$dir"; return; }
  local dsc
  dsc=$(ls "$deps/src/${name}"_*.dsc | head -1)
  case $name in
    pixman)
      # Its Debian diff is not in the archive: the upstream tarball is all.
      local tar
      tar=$(ls "$deps/src/"pixman_*.orig.tar.* | head -1)
      mkdir -p "$dir.tmp" && tar -xf "$tar" -C "$dir.tmp" --strip-components=1 && mv "$dir.tmp" "$dir" ;;
    *)
      dpkg-source --no-check -x "$dsc" "$dir.tmp" >&2 && mv "$dir.tmp" "$dir" ;;
  esac
  echo "$dir"
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
common=(--host=$host --prefix="$prefix" --disable-shared --enable-static)
cflags="-O2 -g0"

build_pixman() {
  [ -f "$prefix/.pixman" ] && return 0
  local src; src=$(unpack pixman)
  say "building pixman"
  rm -rf "$deps/build-pixman" && mkdir -p "$deps/build-pixman"
  (cd "$deps/build-pixman" && CFLAGS="$cflags" "$src/configure" "${common[@]}" \
      --disable-gtk --disable-libpng --disable-openmp --disable-arm-iwmmxt >&2 &&
    make -j"$jobs" -C pixman >&2 && make -C pixman install >&2 &&
    make install-pkgconfigDATA >&2) || fail "pixman failed to build"
  touch "$prefix/.pixman"
}

build_freetype() {
  [ -f "$prefix/.freetype" ] && return 0
  local src; src=$(unpack freetype)
  say "building FreeType"
  rm -rf "$deps/build-freetype" && mkdir -p "$deps/build-freetype"
  (cd "$deps/build-freetype" && CFLAGS="$cflags" "$src/configure" "${common[@]}" \
      --without-zlib --without-bzip2 --without-png --without-harfbuzz --without-brotli >&2 &&
    make -j"$jobs" >&2 && make install >&2) || fail "FreeType failed to build"
  touch "$prefix/.freetype"
}

build_cairo() {
  [ -f "$prefix/.cairo" ] && return 0
  local src; src=$(unpack cairo)
  if [ ! -f "$src/.reconfigured" ]; then
    # Debian's patches leave configure.ac newer than configure.
    (cd "$src" && GTKDOCIZE=true autoreconf -fi >&2) || fail "autoreconf of cairo failed"
    touch "$src/.reconfigured"
  fi
  say "building cairo"
  rm -rf "$deps/build-cairo" && mkdir -p "$deps/build-cairo"
  local off=(xlib xlib-xrender xcb xcb-shm xlib-xcb win32 win32-font quartz quartz-font quartz-image
             os2 beos drm gallium png gl glesv2 glesv3 cogl directfb vg egl glx wgl script ps pdf
             svg tee xml fc gobject trace interpreter symbol-lookup valgrind test-surfaces)
  local flags=() o
  for o in "${off[@]}"; do flags+=(--disable-$o); done
  (cd "$deps/build-cairo" && \
    CFLAGS="$cflags -DCAIRO_WIN32_STATIC_BUILD=1 -DCAIRO_HAS_UTF8_TO_UTF16=1" \
    "$src/configure" "${common[@]}" "${flags[@]}" --enable-ft --disable-lto >&2 &&
    make -j"$jobs" -C src export_symbols= >&2 && make -C src install export_symbols= >&2) ||
    fail "cairo failed to build"
  touch "$prefix/.cairo"
}

fetch_sources
build_pixman
build_freetype
build_cairo
say "ready in $prefix"
