#!/usr/bin/env bash
# The installed hack under a real XScreenSaver daemon on a private Xvfb: the
# daemon is set up with "quorvels --root" as its first program, activated, and
# its window must show blooms; deactivating must end the hack. The second
# program is the hack with the stock options a programs line may carry.
# Usage: xscreensaver-test.sh BUILD_DIR     the build, installed by cmake
#        xscreensaver-test.sh --deb FILE     the Debian package's files
set -euo pipefail
usage="usage: xscreensaver-test.sh BUILD_DIR | --deb FILE"
build=${1:?$usage}
deb=
if [ "$build" = --deb ]; then
  deb=${2:?$usage}
fi

work=$(mktemp -d)
chmod 755 "$work"
xvfb=
daemon=
fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/xss.log" ]; then
    echo "--- daemon log" >&2
    tail -n 40 "$work/xss.log" >&2
  fi
  # Where the daemon and its children wait, and whether the display answers.
  if [ -n "$daemon" ]; then
    echo "--- the daemon's processes" >&2
    ps -s "$daemon" -o pid=,stat=,wchan:24=,etime=,args= >&2 2>/dev/null || true
    local pid
    for pid in $(ps -s "$daemon" -o pid= 2>/dev/null); do
      [ -r "/proc/$pid/stack" ] && { echo "--- kernel stack of $pid" >&2; cat "/proc/$pid/stack" >&2; }
    done
  fi
  if [ -n "${DISPLAY:-}" ]; then
    timeout 10 xdpyinfo >/dev/null 2>&1 && echo "--- $DISPLAY answers" >&2 || echo "--- $DISPLAY does not answer" >&2
  fi
  exit 1
}
cleanup() {
  if [ -n "$daemon" ]; then
    local left
    left=$(ps -s "$daemon" -o pid= 2>/dev/null || true)
    for pid in $daemon $left; do kill "$pid" 2>/dev/null || true; done
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../support/wait-for.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

# Installed as a user would, into a folder every user may read: the
# package's files as they land under /usr, or the build under a prefix.
if [ -n "$deb" ]; then
  dpkg -x "$deb" "$work/root" || fail "dpkg -x $deb failed"
  prefix="$work/root/usr"
else
  cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
  prefix="$work/prefix"
fi
hack="$prefix/libexec/xscreensaver/quorvels"
descriptor="$prefix/share/xscreensaver/config/quorvels.xml"
[ -x "$hack" ] || fail "no hack at libexec/xscreensaver/quorvels"
[ -f "$descriptor" ] || fail "no descriptor at share/xscreensaver/config/quorvels.xml"
grep -q '<screensaver name="quorvels" _label="Quorvels">' "$descriptor" || fail "descriptor root"
grep -q '<command arg="--root"/>' "$descriptor" || fail "descriptor command"
grep -q 'arg-set="--fps"' "$descriptor" || fail "descriptor fps option"

mkdir -p "$work/home"
cat >"$work/home/.xscreensaver" <<EOF
timeout: 1:00:00
cycle: 0:00:00
lock: False
splash: False
fade: False
unfade: False
grabDesktopImages: False
grabVideoFrames: False
chooseRandomImages: False
mode: one
selected: 0
programs: $hack --root \\n\\
  $hack --root -sync -mono -fg red -visual default -name quorvels-test -xrm quorvels.foo:1 -pair \\n
EOF

# As root the daemon refuses to launch hacks: it runs as nobody.
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

start_xvfb "$work/xvfb.log" -screen 0 1280x720x24 || fail "Xvfb did not start"
export DISPLAY=$display

setsid "${run_as[@]}" env -i HOME="$work/home" TMPDIR="$work/home" DISPLAY="$DISPLAY" \
  PATH=/usr/libexec/xscreensaver:/usr/bin:/bin \
  xscreensaver --no-splash --log "$work/xss.log" &
daemon=$!

# A loaded machine can keep the daemon at its first X requests for a while.
wait_for 900 xscreensaver-command -time || fail "the daemon did not come up"
xscreensaver-command -select 1 >/dev/null || fail "xscreensaver-command -select failed"
wait_for 300 grep -q "forked .*quorvels" "$work/xss.log" || fail "the daemon did not start the hack"
hack_pid=$(grep -o 'forked .*quorvels.* in pid [0-9]*' "$work/xss.log" | tail -n 1 | grep -o '[0-9]*$')

# Blooms change hue by a degree a frame, so their trails span many hues; a
# message from the daemon (red text) spans one or two.
shows_blooms() {
  xwd -root -silent | convert xwd:- png:"$work/shot.png" || return 1
  local dark hues
  dark=$(convert "$work/shot.png" -format '%[fx:mean < 0.5 ? 1 : 0]' info:)
  hues=$(convert "$work/shot.png" -colorspace HSB -depth 8 -format %c histogram:info:- |
    awk '{
      count = $1 + 0
      if (!match($0, /\([^)]*\)/)) next
      split(substr($0, RSTART + 1, RLENGTH - 2), v, ",")
      if (v[2] + 0 > 25 && v[3] + 0 > 50) bins[int((v[1] + 0) * 36 / 256)] += count
    }
    END { n = 0; for (b in bins) if (bins[b] >= 20) n++; print n }')
  # A frame may be half drawn: look for drawing, not exact pixels.
  [ "$dark" -eq 1 ] && [ "$hues" -ge 6 ]
}
wait_for 150 shows_blooms || fail "the daemon's window shows no blooms"
kill -0 "$hack_pid" 2>/dev/null || fail "the hack (pid $hack_pid) is not running"

# The daemon stops the hack with SIGTERM, and nothing harder.
xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate failed"
wait_for 300 bash -c "! kill -0 $hack_pid" || fail "the hack outlived -deactivate"

# The stock options a daemon's programs line may carry: the hack runs with
# all of them, draws in the one colour asked for (red and black only, and
# enough red to be blooms), and notes in the daemon's log what cannot apply
# on the daemon's window.
shows_red_only() {
  xwd -root -silent | convert xwd:- png:"$work/shot.png" || return 1
  convert "$work/shot.png" -depth 8 -format %c histogram:info:- | awk '
    { count = $1 + 0 }
    /#FF0000/ { red += count; next }
    /#000000/ { next }
    { other += count }
    END { exit !(red >= 500 && other * 100 <= red) }'
}
xscreensaver-command -select 2 >/dev/null || fail "xscreensaver-command -select 2 failed"
wait_for 300 grep -q "forked .*quorvels.*-mono" "$work/xss.log" || fail "the daemon did not start the second hack"
wait_for 150 shows_red_only || fail "the hack with -mono -fg red drew other colours, or nothing"
for note in "ignoring -name 'quorvels-test'" "ignoring -xrm 'quorvels.foo:1'" "ignoring -pair"; do
  grep -q -- "$note" "$work/xss.log" || fail "no '$note' in the daemon's log"
done
stock_pid=$(grep -o 'forked .*-mono.* in pid [0-9]*' "$work/xss.log" | tail -n 1 | grep -o '[0-9]*$')
xscreensaver-command -deactivate >/dev/null || fail "xscreensaver-command -deactivate failed"
wait_for 300 bash -c "! kill -0 $stock_pid" || fail "the second hack outlived -deactivate"

xscreensaver-command -exit >/dev/null || true
wait "$daemon" 2>/dev/null || true
daemon_left=$daemon
daemon=
left=$(ps -s "$daemon_left" -o pid= 2>/dev/null || true)
for pid in $left; do kill "$pid" 2>/dev/null || true; done
echo "ok: the daemon ran quorvels --root and it drew blooms, and again with the stock options"
