#!/usr/bin/env bash
# The Debian packages as a user gets them: the saver (quorvels) and the
# recorder (quorvels-recorder). Their file lists, dependencies and lintian;
# their files unpacked into a scratch root, run from there headless, on an
# X server's root window (-display :N -root), read by xscreensaver-settings
# and under a real XScreenSaver daemon; the saver alone refusing to record;
# and, as root, the packages' own autopkgtest run on this machine.
# Usage: package-test.sh SOURCE_DIR
# Uses the saver's .deb named by QUORVELS_DEB, with the recorder's beside it
# (scripts/test builds them once for the run), and otherwise builds both
# with scripts/package.
set -euo pipefail
source_dir=${1:?usage: package-test.sh SOURCE_DIR}

work=$(mktemp -d)
chmod 755 "$work"
xvfb=
installed=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  # What the autopkgtest installed on this machine goes again.
  if [ -n "$installed" ]; then
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq quorvels quorvels-recorder >/dev/null 2>&1 ||
      echo "note: could not purge the packages the autopkgtest installed" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/wait-for.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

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
  deb=$("$source_dir/scripts/package" | head -n 1) || fail "scripts/package failed"
fi
[ -f "$deb" ] || fail "no package at $deb"
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
recorder="$(dirname "$deb")/quorvels-recorder_${version}_${arch}.deb"
[ -f "$recorder" ] || fail "no recorder's package beside $deb"
echo "packages: $deb $recorder"

# --- the file lists: each file in exactly one package
listing() {
  dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's#^\./#/#; s#/$##' | sort
}
listing "$deb" >"$work/files"
listing "$recorder" >"$work/recorder-files"
for path in \
  /usr/bin/saverhost /usr/bin/quorvels-rsrc \
  /usr/libexec/xscreensaver/quorvels \
  /usr/lib/quorvels/libbe.so /usr/lib/quorvels/libscreensaver.so \
  /usr/lib/quorvels/libnet.so /usr/lib/quorvels/libroot.so \
  /usr/lib/quorvels/add-ons/Quorvels \
  /usr/share/xscreensaver/config/quorvels.xml \
  /usr/share/applications/screensavers/quorvels.desktop \
  /usr/share/man/man6/quorvels.6x.gz /usr/share/man/man1/saverhost.1.gz \
  /usr/share/man/man1/quorvels-rsrc.1.gz \
  /usr/share/doc/quorvels/copyright /usr/share/doc/quorvels/README.Debian; do
  grep -qxF "$path" "$work/files" || fail "the saver's package has no $path"
done
# Everything in these folders, or a folder on the way to them.
outside() {
  awk -v folders="$1" '
    BEGIN { n = split(folders, ok, " ") }
    $0 == "" { next }
    { for (i = 1; i <= n; i++) if (index($0 "/", ok[i] "/") == 1 || index(ok[i] "/", $0 "/") == 1) next; print }
  ' "$2"
}
bad=$(outside "/usr/bin /usr/lib/quorvels /usr/libexec/xscreensaver /usr/share/xscreensaver/config /usr/share/applications/screensavers /usr/share/man/man1 /usr/share/man/man6 /usr/share/doc/quorvels /usr/share/lintian/overrides" "$work/files")
[ -z "$bad" ] || fail "the saver's files outside the expected folders:
$bad"
grep -qx /usr/lib/quorvels/libquorvels_record.so "$work/files" && fail "the saver's package carries the recorder"
grep -qx /usr/lib/quorvels/libquorvels_record.so "$work/recorder-files" || fail "the recorder's package has no libquorvels_record.so"
bad=$(outside "/usr/lib/quorvels/libquorvels_record.so /usr/share/doc/quorvels-recorder" "$work/recorder-files")
[ -z "$bad" ] || fail "the recorder's package has more than its library:
$bad"
grep -q '^/usr/local' "$work/files" "$work/recorder-files" && fail "files under /usr/local"

# --- dependencies: the saver needs only what drawing needs
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libcairo2 <<<"$depends" || fail "the saver's Depends lacks the shared libraries: $depends"
grep -qE 'libav|libswscale|libwebp' <<<"$depends" && fail "the saver depends on the recorder's libraries: $depends"
# libdecor's drawing plugin frames a window where the compositor draws none.
[ "$(dpkg-deb -f "$deb" Recommends)" = "libdecor-0-plugin-1-cairo" ] ||
  fail "the saver recommends '$(dpkg-deb -f "$deb" Recommends)'"
[ "$(dpkg-deb -f "$deb" Suggests)" = "xscreensaver, quorvels-recorder" ] ||
  fail "the saver suggests '$(dpkg-deb -f "$deb" Suggests)'"
depends=$(dpkg-deb -f "$recorder" Depends)
grep -qF "quorvels (= $version)" <<<"$depends" || fail "the recorder does not depend on this very saver: $depends"
grep -q libavcodec <<<"$depends" || fail "the recorder's Depends lacks FFmpeg's libraries: $depends"

# --- lintian --pedantic: no errors, warnings or pedantic tags (overrides
# carry their reasons; overridden tags show as O:, each after its reason).
# Its notes (I:) stay notes: the spelling ones read pieces of the binaries'
# strings as words, and change with any message.
lintian --pedantic --fail-on none --display-info --show-overrides "$deb" "$recorder" >"$work/lintian" 2>&1 ||
  fail "lintian failed: $(cat "$work/lintian")"
grep -v 'running with root privileges' "$work/lintian" || true
if grep -qE '^[EWP]: ' "$work/lintian"; then
  fail "lintian reports errors, warnings or pedantic tags"
fi

# --- the saver's files unpacked into a scratch root, without the recorder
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

for program in "$root/usr/bin/saverhost" "$root/usr/bin/quorvels-rsrc" "$hack"; do
  line=$("$program" --version) || fail "$program --version failed"
  [ "$line" = "$(basename "$program") (Quorvels) $version" ] || fail "$program --version says '$line', the package is $version"
done

env -u DISPLAY "$hack" --headless --size 320x240 --frames 120 --png "$work/q.png" || fail "the installed hack did not run headless"
[ "$(identify -format '%wx%h' "$work/q.png")" = 320x240 ] || fail "the hack's PNG is not 320x240"
[ "$(convert "$work/q.png" -format '%[fx:maxima > 0.2 ? 1 : 0]' info:)" = 1 ] || fail "the hack's PNG is black"

# Recording without the recorder: one line naming the package, status 2,
# nothing written.
for program in "$root/usr/bin/saverhost" "$hack"; do
  status=0
  "$program" --headless --frames 5 --record "$work/clip.mp4" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$(basename "$program") --record without the recorder: status $status: $(cat "$work/err")"
  [ "$(cat "$work/err")" = "$(basename "$program"): cannot record without the recorder: install the package quorvels-recorder" ] ||
    fail "$(basename "$program") --record without the recorder says: $(cat "$work/err")"
  [ ! -s "$work/out" ] && [ ! -e "$work/clip.mp4" ] || fail "--record without the recorder wrote something"
done

addon="$root/usr/lib/quorvels/add-ons/Quorvels"
NO_COLOR=1 "$root/usr/bin/saverhost" --info >"$work/info" || fail "saverhost --info failed on the installed add-on"
grep -qF "$addon" "$work/info" || fail "--info did not read the installed add-on: $(head -n 1 "$work/info")"
grep -q '^resources: 6,' "$work/info" || fail "the installed add-on lost its resources: $(grep resources "$work/info")"
"$root/usr/bin/quorvels-rsrc" list "$addon" >"$work/list" || fail "quorvels-rsrc list failed on the installed add-on"
[ "$(grep -cE '^ +[1-6]  (MSGG|ICON|MICN|MIMS|APPV) ' "$work/list")" -eq 6 ] || fail "quorvels-rsrc lists $(cat "$work/list")"
for page in man6/quorvels.6x man1/saverhost.1 man1/quorvels-rsrc.1; do
  zcat "$root/usr/share/man/$page.gz" | groff -man -ww -z 2>"$work/groff" && [ ! -s "$work/groff" ] ||
    fail "installed $page: $(cat "$work/groff")"
done

# The desktop entry and the descriptor as the stock hacks have theirs: the
# entry for MATE's chooser, which leaves out NoDisplay entries; the
# description ending on its authors and year.
entry="$root/usr/share/applications/screensavers/quorvels.desktop"
desktop-file-validate --no-hints "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=/usr/libexec/xscreensaver/quorvels -root' "$entry" || fail "the desktop entry does not run the installed hack"
grep -qx 'OnlyShowIn=MATE;' "$entry" || fail "the desktop entry is not for MATE alone: $(grep OnlyShowIn "$entry")"
grep -q '^NoDisplay' "$entry" && fail "the desktop entry hides itself from MATE's chooser"
grep -qE '^Comment=.+ Written by The Quorvels developers\.$' "$entry" || fail "the desktop entry's comment names no authors"
descriptor="$root/usr/share/xscreensaver/config/quorvels.xml"
sed -n '/<_description>/,/<\/_description>/p' "$descriptor" | sed '1d;$d' | tail -n 2 >"$work/ending"
[ "$(head -n 1 "$work/ending")" = "" ] && grep -qxE 'Written by The Quorvels developers; [0-9]{4}\.' <(tail -n 1 "$work/ending") ||
  fail "the descriptor's description does not end on its authors line: $(cat "$work/ending")"

# --- the recorder's files added: the host finds and uses them
dpkg -x "$recorder" "$root"
env -u DISPLAY "$root/usr/bin/saverhost" --headless --size 160x120 --frames 10 --record "$work/clip.webm" ||
  fail "the unpacked recorder did not record"
[ -s "$work/clip.webm" ] || fail "the unpacked recorder wrote no clip"

# --- on an X server: -display names it, -root draws on its root window
start_xvfb "$work/xvfb.log" -screen 0 640x480x24 || fail "Xvfb did not start"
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
# built-in folder, so the descriptor's folder is mounted over it in a private
# mount namespace (root only), and it refuses to run as root: nobody runs it.
# A descriptor it cannot read makes it name the file (the XML parser) or
# say WARNING; its log also carries what the hack says, which is not about
# the descriptor. A broken copy shows that the check sees a complaint.
complaints() {
  grep -E 'quorvels\.xml|WARNING|parser error' "$1"
}
# settings_run CONFIG_FOLDER LOG dialog|complaint: runs it until it shows the
# settings dialog (then a little longer), or until it complains.
settings_run() {
  local config=$1 log=$2 until=$3 settings
  mkdir -p "$work/home"
  printf 'mode: one\nselected: 0\nprograms: quorvels --root\n' >"$work/home/.xscreensaver"
  chown -R nobody:nogroup "$work/home"
  unshare -m bash -c '
    mount --bind "$1" /usr/share/xscreensaver/config &&
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i HOME="$2" TMPDIR="$2" DISPLAY="$3" PATH="$4/usr/libexec/xscreensaver:/usr/bin:/bin" \
      timeout 120 xscreensaver-settings' _ "$config" "$work/home" "$display" "$root" \
    >"$log" 2>&1 &
  settings=$!
  if [ "$until" = complaint ]; then
    wait_for 300 complaints "$log" ||
      fail "the check saw no complaint about a broken descriptor: $(cat "$log")"
  else
    wait_for 300 env DISPLAY="$display" xdotool search --name '^XScreenSaver: Quorvels Settings$' ||
      fail "xscreensaver-settings made no settings dialog for quorvels: $(cat "$log")"
    # Time for its preview to start the hack, and for anything it has to say.
    sleep 2
    kill -0 "$settings" 2>/dev/null || fail "xscreensaver-settings ended early: $(cat "$log")"
  fi
  kill -TERM "$settings" 2>/dev/null || true
  wait "$settings" || true
}
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  # What it says is about this display only if nobody reaches this one.
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -i DISPLAY="$display" \
    timeout 30 xdpyinfo >"$work/nobody-display.log" 2>&1 ||
    fail "nobody cannot open the test's display $display: $(head -n 3 "$work/nobody-display.log")"
  mkdir -p "$work/broken"
  sed 's#</screensaver>##' "$descriptor" >"$work/broken/quorvels.xml"
  chmod -R a+rX "$work/broken"
  settings_run "$work/broken" "$work/broken.log" complaint
  settings_run "$root/usr/share/xscreensaver/config" "$work/settings.log" dialog
  if complaints "$work/settings.log"; then
    fail "xscreensaver-settings complained about the descriptor"
  fi
else
  echo "note: xscreensaver-settings not checked: it needs root for a private mount"
fi
kill "$xvfb" 2>/dev/null || true
xvfb=

# --- the daemon, from the package's files
bash "$source_dir/tests/x11/xscreensaver-test.sh" --deb "$deb" || fail "the daemon test failed"

# --- the packages' own tests, on this machine (autopkgtest's null testbed),
# from a tree of the source's debian/ alone: the tests run only what the
# packages installed. It installs them here, so it is root's; packages it
# installed that were not here before are purged again.
if [ "$(id -u)" -eq 0 ]; then
  if ! dpkg-query -W -f '${Status}' quorvels 2>/dev/null | grep -q 'install ok installed' &&
     ! dpkg-query -W -f '${Status}' quorvels-recorder 2>/dev/null | grep -q 'install ok installed'; then
    installed=yes
  else
    echo "note: quorvels was installed here before; the autopkgtest replaces it with this build's packages"
  fi
  mkdir -p "$work/source"
  cp -r "$source_dir/debian" "$work/source/"
  # Another apt or dpkg at work on this machine is waited for, not a failure.
  printf 'DPkg::Lock::Timeout "600";\n' >"$work/apt.conf"
  status=0
  APT_CONFIG="$work/apt.conf" autopkgtest --output-dir "$work/autopkgtest" "$work/source/" "$deb" "$recorder" -- null \
    >"$work/autopkgtest.log" 2>&1 || status=$?
  cat "$work/autopkgtest/summary" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/autopkgtest.log" >&2
    fail "autopkgtest failed (status $status)"
  fi
  for test in headless info hack-on-root record; do
    grep -qE "^$test +PASS" "$work/autopkgtest/summary" || fail "the autopkgtest did not pass $test"
  done
else
  echo "note: autopkgtest not run: it installs the packages, which needs root"
fi
echo "ok: the packages install, lint clean and run"
