#!/usr/bin/env bash
# The Debian package as a user gets it: its file list, lintian, and its files
# unpacked into a scratch root, run from there headless, on an X server's
# root window (-display :N -root), read by xscreensaver-settings and under a
# real XScreenSaver daemon.
# Usage: package-test.sh SOURCE_DIR
# Uses the .deb named by QUORVELS_DEB (scripts/test builds it once for the
# run), and otherwise builds one with scripts/package.
set -euo pipefail
source_dir=${1:?usage: package-test.sh SOURCE_DIR}

work=$(mktemp -d)
chmod 755 "$work"
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/wait-for.sh"

# What the build needs, scripts/lib.sh's list, is what the package declares
# (but the toolchain, which is a given, and the tests' font).
. "$source_dir/scripts/lib.sh"
declared=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$source_dir/debian/control" |
  sed 's/^Build-Depends://; /^[A-Z]/d' | tr ',' '\n' | sed 's/[[:space:]]//g; s/(.*//' | grep .)
for pkg in $QUORVELS_BUILD_PACKAGES; do
  case $pkg in build-essential|fonts-dejavu-core) continue ;; esac
  grep -qx "$pkg" <<<"$declared" || fail "debian/control's Build-Depends lacks $pkg, which scripts/lib.sh lists for building"
done

deb=${QUORVELS_DEB:-}
if [ -z "$deb" ]; then
  deb=$("$source_dir/scripts/package") || fail "scripts/package failed"
fi
[ -f "$deb" ] || fail "no package at $deb"
echo "package: $deb"

# --- the file list
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\./#/#; s#/$##' | sort >"$work/files"
for path in \
  /usr/bin/saverhost /usr/bin/rsrc \
  /usr/libexec/xscreensaver/quorvels \
  /usr/lib/quorvels/libbe.so /usr/lib/quorvels/libscreensaver.so \
  /usr/lib/quorvels/libnet.so /usr/lib/quorvels/libroot.so \
  /usr/lib/quorvels/add-ons/Quorvels \
  /usr/share/xscreensaver/config/quorvels.xml \
  /usr/share/applications/screensavers/quorvels.desktop \
  /usr/share/man/man6/quorvels.6x.gz /usr/share/man/man1/saverhost.1.gz \
  /usr/share/man/man1/rsrc.1.gz \
  /usr/share/doc/quorvels/copyright; do
  grep -qxF "$path" "$work/files" || fail "the package has no $path"
done
# Everything in these folders, or a folder on the way to them.
bad=$(awk '
  BEGIN { n = split("/usr/bin /usr/lib/quorvels /usr/libexec/xscreensaver /usr/share/xscreensaver/config /usr/share/applications/screensavers /usr/share/man/man1 /usr/share/man/man6 /usr/share/doc/quorvels /usr/share/lintian/overrides", ok, " ") }
  $0 == "" { next }
  { for (i = 1; i <= n; i++) if (index($0 "/", ok[i] "/") == 1 || index(ok[i] "/", $0 "/") == 1) next; print }
' "$work/files")
[ -z "$bad" ] || fail "files outside the expected folders:
$bad"
grep -q '^/usr/local' "$work/files" && fail "files under /usr/local"
dpkg-deb -f "$deb" Depends | grep -q libcairo2 || fail "Depends lacks the shared libraries: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Suggests)" = xscreensaver ] || fail "Suggests is not xscreensaver"

# --- lintian: no errors, no warnings (overrides carry their reasons)
# Overridden tags show as O:, each after its reason.
lintian --fail-on none --display-info --show-overrides "$deb" >"$work/lintian" 2>&1 || fail "lintian failed: $(cat "$work/lintian")"
grep -v 'running with root privileges' "$work/lintian" || true
if grep -qE '^[EW]: ' "$work/lintian"; then
  fail "lintian reports errors or warnings"
fi

# --- unpacked into a scratch root
root="$work/root"
dpkg -x "$deb" "$root"
hack="$root/usr/libexec/xscreensaver/quorvels"
[ "$(readlink "$hack")" = ../../bin/saverhost ] || fail "the hack is not a link to the host: $(ls -l "$hack")"
# Nothing names the folder the package was built in.
builddir=$(cd "$(dirname "$deb")" && pwd)
leaks=$(grep -rlF "$builddir" "$root" || true)
[ -z "$leaks" ] || fail "files naming the build folder $builddir: $leaks"
# The host finds its private libraries beside itself, not the build's.
LD_TRACE_LOADED_OBJECTS=1 "$root/usr/bin/saverhost" >"$work/ldd" || fail "the host does not load"
for lib in libbe.so libscreensaver.so libroot.so; do
  grep -qF "$lib => $root/usr/bin/../lib/quorvels/$lib" "$work/ldd" || fail "$lib not loaded from the package: $(cat "$work/ldd")"
done

version=$(dpkg-deb -f "$deb" Version)
for program in "$root/usr/bin/saverhost" "$root/usr/bin/rsrc" "$hack"; do
  line=$("$program" --version) || fail "$program --version failed"
  [ "$line" = "$(basename "$program") (Quorvels) $version" ] || fail "$program --version says '$line', the package is $version"
done

env -u DISPLAY "$hack" --headless --size 320x240 --frames 120 --png "$work/q.png" || fail "the installed hack did not run headless"
[ "$(identify -format '%wx%h' "$work/q.png")" = 320x240 ] || fail "the hack's PNG is not 320x240"
[ "$(convert "$work/q.png" -format '%[fx:maxima > 0.2 ? 1 : 0]' info:)" = 1 ] || fail "the hack's PNG is black"

addon="$root/usr/lib/quorvels/add-ons/Quorvels"
NO_COLOR=1 "$root/usr/bin/saverhost" --info >"$work/info" || fail "saverhost --info failed on the installed add-on"
grep -qF "$addon" "$work/info" || fail "--info did not read the installed add-on: $(head -n 1 "$work/info")"
grep -q '^resources: 6,' "$work/info" || fail "the installed add-on lost its resources: $(grep resources "$work/info")"
"$root/usr/bin/rsrc" list "$addon" >"$work/list" || fail "rsrc list failed on the installed add-on"
[ "$(grep -cE '^ +[1-6]  (MSGG|ICON|MICN|MIMS|APPV) ' "$work/list")" -eq 6 ] || fail "rsrc lists $(cat "$work/list")"
for page in man6/quorvels.6x man1/saverhost.1 man1/rsrc.1; do
  zcat "$root/usr/share/man/$page.gz" | groff -man -ww -z 2>"$work/groff" && [ ! -s "$work/groff" ] ||
    fail "installed $page: $(cat "$work/groff")"
done
desktop-file-validate --no-hints "$root/usr/share/applications/screensavers/quorvels.desktop" ||
  fail "the desktop entry does not validate"
grep -qx 'Exec=/usr/libexec/xscreensaver/quorvels -root' "$root/usr/share/applications/screensavers/quorvels.desktop" ||
  fail "the desktop entry does not run the installed hack"

# --- on an X server: -display names it, -root draws on its root window
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
wait_for 300 grep -q . "$work/display" || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"
env -u DISPLAY -u XSCREENSAVER_WINDOW "$hack" -display "$display" -root 2>"$work/hack.err" &
hack_pid=$!
drawn() {
  DISPLAY=$display xwd -root -silent | convert xwd:- -format '%[fx:maxima > 0.2 ? 1 : 0]' info: | grep -qx 1
}
wait_for 300 drawn || fail "quorvels -display $display -root drew nothing: $(cat "$work/hack.err")"
kill -TERM "$hack_pid"
hack_status=0
wait "$hack_pid" || hack_status=$?
[ "$hack_status" -eq 0 ] || fail "the hack ended with status $hack_status: $(cat "$work/hack.err")"

# --- xscreensaver-settings reads the installed descriptor. It reads only its
# built-in folder, so the scratch root's is mounted over it in a private
# mount namespace (root only), and it refuses to run as root: nobody runs it.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  mkdir -p "$work/home"
  printf 'mode: one\nselected: 0\nprograms: quorvels --root\n' >"$work/home/.xscreensaver"
  chown -R nobody:nogroup "$work/home"
  unshare -m bash -c '
    mount --bind "$1/usr/share/xscreensaver/config" /usr/share/xscreensaver/config &&
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i HOME="$2" DISPLAY="$3" PATH="$1/usr/libexec/xscreensaver:/usr/bin:/bin" \
      timeout 120 xscreensaver-settings' _ "$root" "$work/home" "$display" \
    >"$work/settings.log" 2>&1 &
  settings=$!
  wait_for 300 env DISPLAY="$display" xdotool search --name '^XScreenSaver: Quorvels Settings$' ||
    fail "xscreensaver-settings made no settings dialog for quorvels: $(cat "$work/settings.log")"
  # Time for its preview to start the hack, and for anything it has to say.
  sleep 2
  kill -0 "$settings" 2>/dev/null || fail "xscreensaver-settings ended early: $(cat "$work/settings.log")"
  kill -TERM "$settings"
  wait "$settings" || true
  # It says nothing about the descriptor (a parse error names the file).
  if grep -i 'quorvels\|warning\|error' "$work/settings.log"; then
    fail "xscreensaver-settings complained about the descriptor"
  fi
else
  echo "note: xscreensaver-settings not checked: it needs root for a private mount"
fi

# --- the daemon, from the package's files
bash "$source_dir/tests/display/xscreensaver-test.sh" --deb "$deb" || fail "the daemon test failed"
echo "ok: the package installs, lints clean and runs"
