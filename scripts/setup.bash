# What scripts/start and scripts/test share: install the Debian packages a build needs where they
# are missing, and configure build/. Sourced, not run; `root` is the repository's top folder.

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
build="$root/build"
missing_packages=()

# need_command COMMAND PACKAGE: PACKAGE is missing where COMMAND cannot be run.
need_command() {
  command -v "$1" >/dev/null || missing_packages+=("$2")
}

# need_package PACKAGE: for libraries, which only dpkg can tell about. Where there is no dpkg,
# CMake finds them or names the packages itself.
need_package() {
  if command -v dpkg-query >/dev/null &&
      ! dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q ' installed$'; then
    missing_packages+=("$1")
  fi
}

# CMake, the build tool it drives and a C++ compiler: the one CXX names, or else g++.
need_build_tools() {
  need_command cmake cmake
  case "${CMAKE_GENERATOR:-Unix Makefiles}" in
    Ninja*) need_command ninja ninja-build ;;
    Unix\ Makefiles) need_command make make ;;
  esac
  if [ -n "${CXX:-}" ]; then
    command -v "$CXX" >/dev/null || stop "CXX names the compiler $CXX, which cannot be found."
  elif ! command -v c++ >/dev/null && ! command -v g++ >/dev/null &&
      ! command -v clang++ >/dev/null; then
    missing_packages+=(g++)
  fi
}

stop() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# Installs the missing packages through apt-get, as root or through sudo; where neither can, stops
# and names them.
install_missing() {
  [ "${#missing_packages[@]}" -gt 0 ] || return 0
  local packages="${missing_packages[*]}" as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      stop "needs these Debian packages: $packages. Install them as root: apt-get install $packages"
    as_root=(sudo)
  fi
  command -v apt-get >/dev/null ||
    stop "needs what these Debian packages hold: $packages. Install it with your package manager."
  echo "${0##*/}: installing $packages" >&2
  # Standard input stays free for the program; apt-get's output goes with the build's messages.
  if ! { "${as_root[@]}" apt-get update -q &&
         "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing_packages[@]}"
       } </dev/null >&2; then
    stop "could not install $packages. Install them as root: apt-get install $packages"
  fi
}

# configure [CMAKE OPTION...]: configures build/, starting afresh where it was made with another
# compiler than the one CXX names, which CMake would otherwise keep.
configure() {
  local cache="$build/CMakeCache.txt" cached
  if [ -n "${CXX:-}" ] && [ -f "$cache" ]; then
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
    if [ "$(readlink -f "$(command -v "$CXX")")" != "$(readlink -f "$cached")" ]; then
      echo "${0##*/}: build/ was made with $cached; starting it afresh with $CXX" >&2
      rm -rf "$cache" "$build/CMakeFiles"
    fi
  fi
  cmake -S "$root" -B "$build" "$@"
}
