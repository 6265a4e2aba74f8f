# Sourced by the shell tests.
# wait_for TRIES COMMAND...: polls COMMAND every 0.2 s until it succeeds; the
# limit only guards against a hang.
wait_for() {
  local tries=$1
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.2
  done
}
