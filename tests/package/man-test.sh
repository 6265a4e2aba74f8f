#!/usr/bin/env bash
# The man pages render without a warning (groff and mandoc), and every
# option a program's --help lists is described in its page.
# Usage: man-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=${1:?usage: man-test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: man-test.sh SOURCE_DIR BUILD_DIR}
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

check() {
  local program=$1 page=$2
  local out
  out=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
  [ -z "$out" ] || fail "groff on $(basename "$page"): $out"
  out=$(mandoc -T lint "$page" 2>&1) || fail "mandoc -T lint on $(basename "$page"): $out"
  [ -z "$out" ] || fail "mandoc -T lint on $(basename "$page"): $out"

  # Options as the help lists them: the first word of an indented line.
  local text options option
  text=$(mandoc -T ascii -O width=400 "$page" | col -b)
  options=$("$build/bin/$program" --help | grep -oE '^  +--?[a-z][a-z-]*' | sed 's/^ *//' | sort -u)
  [ -n "$options" ] || fail "$program --help lists no options"
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || fail "$(basename "$page") does not describe $option"
  done
}
check saverhost "$source_dir/man/saverhost.1"
check quorvels "$source_dir/man/quorvels.6x"
check rsrc "$source_dir/man/quorvels-rsrc.1"
# rsrc's commands are words, not options. (Rendered once: grep -q at the end
# of a pipe may close it on a writer still writing, which pipefail counts.)
text=$(mandoc -T ascii "$source_dir/man/quorvels-rsrc.1" | col -b)
for command in list extract attach; do
  grep -qE "^ +$command " <<<"$text" || fail "quorvels-rsrc.1 does not describe $command"
done
# The package cannot add the hack to a user's programs: list; the page says how.
text=$(mandoc -T ascii -O width=400 "$source_dir/man/quorvels.6x" | col -b)
for part in '~/.xscreensaver' '"Quorvels"  quorvels --root' 'xscreensaver-command -restart'; do
  grep -qF -- "$part" <<<"$text" || fail "quorvels.6x does not say how to add the hack to xscreensaver: no '$part'"
done
[ "$status" -eq 0 ] && echo "ok: the man pages lint clean and describe every option"
exit "$status"
