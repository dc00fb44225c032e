#!/usr/bin/env bash
# Sets up the machine, builds everything in the Check configuration and runs every test under
# Wine; ends with ctest's summary. Extra arguments go to ctest (e.g. -R stream).
# TOVIK_BUILD_DIR chooses another build tree than build-check/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
"$here/setup-machine.sh"
"$here/build.sh" Check
B=${TOVIK_BUILD_DIR:-$top/build-check}
mkdir -p "$B/artifacts"
export TOVIK_TEST_ARTIFACTS="Z:$B/artifacts"
cd "$B"
# A failed test is run once more before it counts as failed (a real fault fails both times):
# on a loaded machine Wine has been seen, about once in a thousand processes, to end a program
# before its main runs, or to stall its first use of the display past the time limit.
"$here/wine-session.sh" "$B" ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 \
  --repeat until-pass:2 "$@"
