#!/usr/bin/env bash
# tools/launch.sh <build dir>
# Installs Tovikdock into the build tree's Wine prefix (tools/install.sh: the launcher, its
# skin.zip and Uninstall.exe in the folder C:\Tovikdock, registered for uninstalling) and starts
# it. Runs inside tools/wine-session.sh. With TOVIK_SCREENSHOT set (a display of its own), it
# waits for the first frame, saves it there as PNG, then closes the launcher and checks its exit
# code 0; otherwise the launcher stays on the user's display until it exits.
set -euo pipefail
B=$(cd "$1" && pwd)
export WINEDEBUG=-all
"$(dirname "$0")/install.sh" "$B" || echo "launch: the installation is incomplete" >&2
ctl() { wine "$B/tests/launcher/launchctl.exe" "$@" 2>/dev/null | tr -d '\r'; }

if [ -z "${TOVIK_SCREENSHOT:-}" ]; then
  echo "Tovikdock runs on $DISPLAY. Its close box hides it; start it again to show it, or end it with:"
  echo "  WINEPREFIX=$WINEPREFIX wine $B/tests/launcher/launchctl.exe close"
  echo "Remove it with its uninstaller from the install folder (add /S for a silent run):"
  echo "  WINEPREFIX=$WINEPREFIX wine 'C:\\Tovikdock\\Uninstall.exe'"
  exec wine 'C:\Tovikdock\Tovikdock.exe'
fi

wine 'C:\Tovikdock\Tovikdock.exe' >/dev/null 2>&1 &
pid=$!
if ! ctl waitwindow 60000 visible; then
  echo "launch: the launcher's window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep 1   # the first frame is painted after the window shows
ctl shot "$(winepath -w "$TOVIK_SCREENSHOT" 2>/dev/null)"
ctl close
set +e
wait "$pid"
code=$?
set -e
echo "Tovikdock started on a virtual display; its first frame: $TOVIK_SCREENSHOT (exit code $code)"
exit "$code"
