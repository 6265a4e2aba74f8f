# Shared set-up of the run and test scripts: Debian packages, configure, build.
# Sourced, not run.

# What building and running need.
QUORVELS_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core libx11-dev libxext-dev libxrandr-dev libxpresent-dev"
# What the tests and benchmarks need on top.
QUORVELS_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb x11-utils x11-apps xdotool imagemagick xscreensaver xscreensaver-data procps python3 libssl-dev"

quorvels_root() {
  cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd
}

# Installs whichever of the named packages are missing.
quorvels_install() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    else
      echo "quorvels: these Debian packages are missing: ${missing[*]}" >&2
      echo "quorvels: install them as root, then run this again:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "quorvels: installing ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 || {
    echo "quorvels: apt-get update failed" >&2; exit 1; }
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || {
    echo "quorvels: apt-get install failed for: ${missing[*]}" >&2; exit 1; }
}

# quorvels_build DIR [cmake options...]: configure (once) and build.
quorvels_build() {
  local dir=$1
  shift
  local root
  root=$(quorvels_root)
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null || {
    echo "quorvels: configuring $dir failed" >&2; exit 1; }
  cmake --build "$dir" || { echo "quorvels: building $dir failed" >&2; exit 1; }
}
