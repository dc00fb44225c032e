#!/usr/bin/env bash
# tools/build.sh [Release|Check]
# Builds the dependencies (cached) and then the project into build-release/ or build-check/
# ($TOVIK_BUILD_DIR when set). Further arguments go to cmake --build (e.g. --target X).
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
exec 8>"$B/.build.lock"   # one build of a tree at a time
flock 8
cmake -S "$top" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE="$config" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw64-posix.cmake" -DDEPS_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" >/dev/null
cmake --build "$B" -j "${JOBS:-$(nproc)}" "$@"
