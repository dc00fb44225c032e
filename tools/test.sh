#!/usr/bin/env bash
# Sets up the machine, builds everything in the Check configuration and runs every test under
# Wine; ends with ctest's summary. Extra arguments go to ctest (e.g. -R common_tests); a filter
# that selects no entry fails.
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
# A filter that selects no entry is a mistake, not a pass.
if [ $# -gt 0 ] && [ "$(ctest -N "$@" | sed -n 's/^Total Tests: //p')" = 0 ]; then
  echo "test.sh: no test entry matches the arguments '$*'. The entries (one per test program):" >&2
  ctest -N | sed -n 's/^ *Test *#[0-9]*: /  /p' >&2
  echo "GoogleTest's cases inside an entry are chosen with GTEST_FILTER (see the README)." >&2
  exit 1
fi
# The session does not wait for programs left running when ctest ends: every entry has its own
# time limit, and what is left is ended with the session.
export TOVIK_SESSION_WAIT=0
# A failed test is run once more before it counts as failed (a real fault fails both times):
# on a loaded machine Wine has been seen, about once in a thousand processes, to end a program
# before its main runs, or to stall its first use of the display past the time limit.
"$here/wine-session.sh" "$B" ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300 \
  --repeat until-pass:2 --no-tests=error "$@"
