#!/usr/bin/env bash
# Sets up the machine, builds the programs (Release) into build-release/ and starts the
# launcher: on the user's display when there is one, otherwise on a virtual display, where its
# first frame is saved as build-release/launcher-first-frame.png before it is closed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
B=${TOVIK_BUILD_DIR:-$top/build-release}
"$here/setup-machine.sh"
mkdir -p "$B"
echo "Building Tovikdock (Release; the log is $B/build.log) ..."
if ! "$here/build.sh" Release >"$B/build.log" 2>&1; then
  tail -n 40 "$B/build.log" >&2
  echo "The build failed; the whole log is $B/build.log" >&2
  exit 1
fi
# A user's display: a local X socket, or a remote one (host:n).
display=${DISPLAY:-}
if [ -n "$display" ] && { [ -S "/tmp/.X11-unix/X$(echo "${display#*:}" | cut -d. -f1)" ] || [ "${display%%:*}" != "" ]; }; then
  TOVIK_USE_DISPLAY=1 exec "$here/wine-session.sh" "$B" "$here/launch.sh" "$B"
fi
TOVIK_SCREENSHOT=$B/launcher-first-frame.png exec "$here/wine-session.sh" "$B" "$here/launch.sh" "$B"
