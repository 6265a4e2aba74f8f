#!/usr/bin/env bash
# Builds the drawing libraries for the browser from Debian's own source
# packages: pixman, FreeType and cairo (image surface and FreeType fonts only)
# as static WebAssembly libraries (face.sh makes the face the page embeds).
# Sources come through a private apt configuration, so the machine's own apt
# set-up is left as it is. Done once per build folder; a stamp records it.
#
# Usage: host/web/deps/build.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../../scripts/debian-sources.sh"
out=${1:?usage: build.sh BUILD_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
deps=$out/deps
prefix=$deps/prefix
stamp=$prefix/.built
recipe_hash=$(cat "$here"/build.sh "$here"/../../../scripts/debian-sources.sh "$here"/freetype-modules.cfg $(ls "$here"/*.patch 2>/dev/null) |
  sha256sum | cut -d" " -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe_hash" ]; then
  exit 0
fi
rm -rf "$deps"
mkdir -p "$deps/src" "$prefix"
jobs=$(nproc)
export NODE_PATH=/usr/share/nodejs
# The same flags wherever a library is built: position-independent, since the
# page's main module loads the saver as a side module.
export CFLAGS="-O2 -fPIC -ffile-prefix-map=$deps=."
export CXXFLAGS=$CFLAGS
export SOURCE_DATE_EPOCH=0

debian_sources "$deps/src" "$deps/apt" web || exit 1

cd "$deps/src"
tar xf pixman_*.orig.tar.*
mv pixman-*/ pixman
dpkg-source --no-check -x freetype_*.dsc freetype >/dev/null
dpkg-source --no-check -x cairo_*.dsc cairo >/dev/null
ls *.dsc *.orig.tar.* | sed 's/\.dsc$//' > "$prefix/versions"

export EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig

echo "web: building pixman" >&2
(cd pixman && emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
   --disable-shared --enable-static --disable-openmp --disable-gtk --disable-libpng \
   --disable-mmx --disable-sse2 --disable-ssse3 --disable-vmx --disable-arm-simd \
   --disable-arm-neon --disable-arm-iwmmxt --disable-mips-dspr2 --disable-loongson-mmi \
   --disable-timers >build.log 2>&1 &&
 emmake make -j"$jobs" -C pixman >>build.log 2>&1 &&
 emmake make -C pixman install >>build.log 2>&1 && emmake make install-pkgconfigDATA >>build.log 2>&1) ||
  { echo "web: building pixman failed; see $deps/src/pixman/build.log" >&2; exit 1; }

echo "web: building freetype" >&2
(cd freetype && cp "$here/freetype-modules.cfg" modules.cfg && emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
   --disable-shared --enable-static --without-zlib --without-bzip2 --without-png \
   --without-harfbuzz --without-brotli >build.log 2>&1 &&
 emmake make -j"$jobs" >>build.log 2>&1 && emmake make install >>build.log 2>&1) ||
  { echo "web: building freetype failed; see $deps/src/freetype/build.log" >&2; exit 1; }

echo "web: building cairo" >&2
(cd cairo && for p in $(ls "$here"/cairo-*.patch 2>/dev/null); do patch -p1 -s < "$p"; done &&
 GTKDOCIZE=true autoreconf -fi >build.log 2>&1 &&
 ax_cv_c_float_words_bigendian=no CFLAGS="$CFLAGS -DCAIRO_NO_MUTEX=1" \
 emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
   --disable-shared --enable-static --disable-pthread --disable-xlib --disable-xcb \
   --disable-xlib-xrender --disable-xcb-shm --disable-win32 --disable-win32-font \
   --disable-quartz --disable-gl --disable-glesv2 --disable-glesv3 --disable-egl --disable-glx \
   --disable-wgl --disable-png --disable-ps --disable-pdf --disable-svg --disable-script \
   --enable-ft --disable-fc --disable-gobject --disable-trace --disable-interpreter \
   --disable-symbol-lookup --disable-valgrind --disable-full-testing --disable-tee \
   --disable-xml --disable-directfb --disable-vg --disable-cogl --disable-drm \
   --disable-os2 --disable-beos --disable-qt --disable-skia >>build.log 2>&1 &&
 emmake make -j"$jobs" -C src install >>build.log 2>&1) ||
  { echo "web: building cairo failed; see $deps/src/cairo/build.log" >&2; exit 1; }

echo "$recipe_hash" > "$stamp"
echo "web: libraries built: $(tr '\n' ' ' < "$prefix/versions")" >&2
