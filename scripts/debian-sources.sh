# Fetches Debian's source packages of pixman, FreeType and cairo, which the
# Windows and the browser builds compile for themselves. Sourced, not run.
#
# debian_sources SRC_DIR APT_DIR LABEL: the files land in SRC_DIR; APT_DIR
# holds an apt configuration of our own (the machine's Debian archives as
# source entries), so the machine's apt state is left alone. On failure,
# says why on standard error, prefixed with LABEL, and returns 1.
debian_sources() {
  local src=$1 apt=$2 label=$3 found=0 f pkg
  mkdir -p "$src" "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt/sources/$(basename "$f")"
    found=1
  done
  if [ $found -eq 0 ] && [ -f /etc/apt/sources.list ]; then
    grep -E '^deb .*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$apt/sources/debian.list" || true
    [ -s "$apt/sources/debian.list" ] && found=1
  fi
  [ $found -eq 1 ] ||
    { echo "$label: no Debian archive found in the apt sources to fetch source packages from" >&2; return 1; }
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
              -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  echo "$label: fetching Debian's sources of pixman, freetype and cairo" >&2
  apt-get "${opts[@]}" -qq update >&2 || { echo "$label: apt-get update of the source lists failed" >&2; return 1; }
  for pkg in freetype cairo; do
    (cd "$src" && apt-get "${opts[@]}" -qq source --download-only "$pkg" >&2) ||
      { echo "$label: apt-get source $pkg failed" >&2; return 1; }
  done
  # pixman's Debian diff is missing from the archive; its upstream tarball,
  # checked against the signed index like every file apt fetches, is enough.
  # apt's complaints about the diff are no error then, so they are shown
  # only when the tarball did not arrive either.
  (cd "$src" && apt-get "${opts[@]}" -qq source --download-only pixman >"$apt/pixman.log" 2>&1) || true
  ls "$src"/pixman_*.orig.tar.* >/dev/null 2>&1 || {
    cat "$apt/pixman.log" >&2
    echo "$label: apt-get source pixman brought no tarball" >&2
    return 1
  }
}
