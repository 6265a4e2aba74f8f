# Sourced by the shell tests, after wait-for.sh.
# start_xvfb LOG [Xvfb ARGUMENTS...]: starts Xvfb on a display that is the
# test's alone, and sets xvfb (its pid) and display (":N").
#
# Clients try the display's abstract socket before its file in
# /tmp/.X11-unix, and abstract sockets are shared by every mount namespace,
# while lock files and socket files are not: with /tmp private, another
# server's display can look free. So a number is taken only when no lock,
# no socket file and no abstract socket of it is seen, and kept only when
# the abstract socket that appears is the new server's own.
start_xvfb() {
  local log=$1 n tries pid inode
  shift
  for tries in $(seq 1 40); do
    n=$(( (RANDOM % 900) + 100 ))
    [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
    ! grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix || continue
    Xvfb ":$n" -nolisten tcp "$@" >"$log" 2>&1 &
    pid=$!
    if wait_for 300 _xvfb_listening "$pid" "$n"; then
      inode=$(awk -v name="@/tmp/.X11-unix/X$n" '$NF == name { print $7 }' /proc/net/unix | head -n 1)
      if [ -n "$inode" ] && ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]"; then
        xvfb=$pid
        display=":$n"
        return 0
      fi
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "no display number could be had for Xvfb: $(tail -n 3 "$log")" >&2
  return 1
}

# Up, or gone: wait_for stops either way; the caller tells which.
_xvfb_listening() {
  kill -0 "$1" 2>/dev/null || return 0
  grep -q "@/tmp/.X11-unix/X$2\$" /proc/net/unix && DISPLAY=":$2" xdpyinfo >/dev/null 2>&1
}
