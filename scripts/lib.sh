# Shared set-up of the run and test scripts: Debian packages, configure, build.
# Sourced, not run.

# What building and running need.
QUORVELS_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core libx11-dev libxext-dev libxrandr-dev libxpresent-dev"
# Wayland output: client library, protocol files and scanner, keymaps, decorations.
QUORVELS_BUILD_PACKAGES+=" libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev"
# What running needs beyond the libraries built against: libdecor's drawing
# plugin, for a window's frame where the compositor draws none.
QUORVELS_RUN_PACKAGES="libdecor-0-plugin-1-cairo"
# Recording clips.
QUORVELS_BUILD_PACKAGES+=" libavformat-dev libavcodec-dev libswscale-dev libavfilter-dev libavutil-dev libwebp-dev"
# What the tests and benchmarks need on top.
QUORVELS_TEST_PACKAGES="$QUORVELS_RUN_PACKAGES libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb x11-utils x11-apps x11-xserver-utils xdotool imagemagick xscreensaver xscreensaver-data procps python3 libssl-dev libmpfr-dev"
# A real Wayland compositor, its screenshots and key input.
QUORVELS_TEST_PACKAGES+=" sway grim wtype wayland-utils"
# The README's idle-manager recipe, run as written.
QUORVELS_TEST_PACKAGES+=" swayidle"
# A second compositor, one without layer-shell.
QUORVELS_TEST_PACKAGES+=" weston"
# Reading recorded clips back.
QUORVELS_TEST_PACKAGES+=" ffmpeg"
# Building and checking the Debian package and the man pages.
QUORVELS_TEST_PACKAGES+=" debhelper dpkg-dev fakeroot lintian groff-base mandoc desktop-file-utils"
# Running the packages' own tests on this machine.
QUORVELS_TEST_PACKAGES+=" autopkgtest"
# The browser build (scripts/web) and its tests: emscripten and the tools to
# build Debian's sources with it, the face the page embeds, and chromium with
# node to drive it headlessly.
QUORVELS_WEB_PACKAGES="emscripten binaryen wabt cmake ninja-build pkg-config dpkg-dev autoconf automake libtool patch xz-utils fonts-dejavu-core python3-fonttools"
# The page's icon tools run on the build machine: its compiler, and cairo to write PNGs.
QUORVELS_WEB_PACKAGES+=" g++ libcairo2-dev"
QUORVELS_WEB_TEST_PACKAGES="chromium nodejs imagemagick python3"

# npm: Debian's own package, unless the installed nodejs already brings it.
quorvels_install_npm() {
  command -v npm >/dev/null 2>&1 || quorvels_install npm
}

quorvels_root() {
  cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd
}

# The version, from the top CMakeLists.txt, where it is written once.
quorvels_version() {
  sed -n 's/^project(Quorvels VERSION \([0-9.]*\).*/\1/p' "$(quorvels_root)/CMakeLists.txt"
}

# quorvels_answer SCRIPT NAME ARG: answers --help (the script's opening
# comment) and --version, and exits; returns for any other ARG. Nothing is
# installed or built first.
quorvels_answer() {
  case $3 in
    --help|-help|-h)
      awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$1"; exit 0 ;;
    --version|-version)
      echo "$2 (Quorvels) $(quorvels_version)"; exit 0 ;;
  esac
}

# Installs whichever of the named packages are missing.
quorvels_install() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    # Installed, even while another dpkg run has its triggers pending.
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -Eq '^install ok (installed|triggers-pending|triggers-awaited)$' ||
      missing+=("$pkg")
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
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 || {
    echo "quorvels: apt-get update failed" >&2; exit 1; }
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2 || {
    echo "quorvels: apt-get install failed for: ${missing[*]}" >&2; exit 1; }
}

# quorvels_build DIR [cmake options...]: configure (once) and build. What
# the build says goes to standard error: standard output is the callers'.
quorvels_build() {
  local dir=$1
  shift
  local root
  root=$(quorvels_root)
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null || {
    echo "quorvels: configuring $dir failed" >&2; exit 1; }
  cmake --build "$dir" >&2 || { echo "quorvels: building $dir failed" >&2; exit 1; }
}

# The Windows build (scripts/windows): MinGW-w64, what cross-building
# Debian's pixman, FreeType and cairo needs, NSIS for the installer, and Wine
# on Xvfb for its tests and benchmark; the build machine's own g++ for the
# icon tool the build runs.
QUORVELS_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix g++ cmake ninja-build pkg-config make autoconf automake libtool autopoint gettext dpkg-dev xz-utils fonts-dejavu-core nsis zip"
QUORVELS_WINDOWS_PACKAGES+=" wine wine64 xvfb xdotool x11-utils imagemagick python3 procps"
# A window manager, for the benchmark's quit with one.
QUORVELS_WINDOWS_PACKAGES+=" twm"
