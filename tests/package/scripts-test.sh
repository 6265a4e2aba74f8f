#!/usr/bin/env bash
# Each script answers --help and --version at once, from a copy of the
# scripts beside nothing they could build (so an answer that installs or
# builds first fails), and refuses an unknown argument with status 2.
# Usage: scripts-test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: scripts-test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp "$source_dir"/scripts/* "$work/scripts/"
cp "$source_dir/CMakeLists.txt" "$work/"
version=$(sed -n 's/^project(Quorvels VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
for script in "$work"/scripts/*; do
  name=$(basename "$script")
  # Sourced helpers, not commands.
  head -n 1 "$script" | grep -q '^#!' || continue
  status=0
  timeout 10 "$script" --help >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "$name --help: status $status: $(head -c 300 "$work/err")"
  grep -q "Usage: scripts/$name" "$work/out" || fail "$name --help: no usage line: $(head -c 300 "$work/out")"
  [ ! -s "$work/err" ] || fail "$name --help said on standard error: $(head -c 300 "$work/err")"
  status=0
  timeout 10 "$script" --version >"$work/out" 2>"$work/err" </dev/null || status=$?
  [ "$status" -eq 0 ] || fail "$name --version: status $status"
  [ "$(cat "$work/out")" = "$name (Quorvels) $version" ] || fail "$name --version said '$(head -c 300 "$work/out")'"
  # run hands its arguments to saverhost; the others refuse what they do not know.
  if [ "$name" != run ]; then
    status=0
    timeout 10 "$script" --no-such-option >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq 2 ] || fail "$name --no-such-option: status $status, not 2"
    grep -q -- "--no-such-option" "$work/err" || fail "$name --no-such-option: the refusal does not name it"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "ok: every script answers --help and --version"
