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
# A test that hangs is run once more before it counts as failed: on a loaded machine Wine's
# first use of the display in a process has been seen to stall past the time limit.
"$here/wine-session.sh" "$B" ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 \
  --repeat after-timeout:2 "$@"
