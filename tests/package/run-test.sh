#!/usr/bin/env bash
# scripts/run without a display: the headless PNG in the current folder,
# and its path alone on standard output (png=$(./scripts/run) works), the
# build's lines and the notes on standard error.
# Usage: run-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=${1:?usage: run-test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: run-test.sh SOURCE_DIR BUILD_DIR}
fail() { echo "FAIL: $*" >&2; exit 1; }
# It builds and runs the source tree's build/, and only that one is this run's.
if [ "$(cd "$build" && pwd -P)" != "$(cd "$source_dir" && pwd -P)/build" ]; then
  echo "note: scripts/run builds $source_dir/build, not this build; not checked"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$source_dir/scripts/run" 2>"$work/err") ||
  fail "scripts/run failed: $(tail -n 20 "$work/err")"
[ "$out" = "$work/quorvels.png" ] || fail "scripts/run printed, on standard output: $out"
[ "$(identify -format '%wx%h' "$out")" = 1280x720 ] || fail "the PNG is not 1280x720"
[ "$(convert "$out" -format '%[fx:maxima > 0.2 ? 1 : 0]' info:)" = 1 ] || fail "the PNG is black"
grep -q 'running headless instead' "$work/err" || fail "scripts/run did not say why it ran headless: $(cat "$work/err")"
echo "ok: scripts/run printed only the PNG's path"
