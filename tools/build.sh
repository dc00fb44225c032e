#!/usr/bin/env bash
# tools/build.sh [Release|Check]
# Builds the dependencies (cached) and then the project into build-release/ or build-check/
# ($TOVIK_BUILD_DIR when set). Further arguments go to cmake --build (e.g. --target X).
# Compilations go through ccache when it is installed, with its cache beside the dependency
# cache ($TOVIK_CCACHE_DIR, default ~/.cache/tovikdock/ccache), so that a fresh clone, another
# work tree or the other configuration compiles only what the cache has not seen.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
config=${1:-Release}
shift || true
case "$config" in
  Release) B=${TOVIK_BUILD_DIR:-$top/build-release} ;;
  Check) B=${TOVIK_BUILD_DIR:-$top/build-check} ;;
  *) echo "usage: $0 [Release|Check]" >&2; exit 2 ;;
esac
prefix=$("$here/deps.sh" | tail -n1)
mkdir -p "$B"
launcher=()
if command -v ccache >/dev/null 2>&1 && [ -z "${TOVIK_NO_CCACHE:-}" ]; then
  export CCACHE_DIR=${TOVIK_CCACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/tovikdock/ccache}
  export CCACHE_BASEDIR=$top      # paths inside the clone hash as relative ones: any clone hits
  export CCACHE_NOHASHDIR=true    # the working directory (the build tree) is not part of the key
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  launcher=(-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER)
fi
exec 8>"$B/.build.lock"   # one build of a tree at a time
flock 8
cmake -S "$top" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE="$config" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw64-posix.cmake" -DDEPS_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" "${launcher[@]}" >/dev/null
cmake --build "$B" -j "${JOBS:-$(nproc)}" "$@"
