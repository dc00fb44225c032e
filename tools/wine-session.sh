#!/usr/bin/env bash
# tools/wine-session.sh <build dir> <command...>
#
# Runs a command (usually ctest) inside a Wine session for the build tree: a virtual X display
# (Xvfb; with TOVIK_USE_DISPLAY set, the user's $DISPLAY instead), the build tree's own Wine
# prefix (made once, set to Windows 10 build 19045, crash dialogs and the debugger off,
# unmanaged windows), a persistent wineserver whose services are started detached from the
# command's output, and everything stopped again afterwards.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <build dir> <command...>" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
B=$(cd "$1" && pwd); shift
W=$B/wine
mkdir -p "$W"
# One session per build tree at a time: a second one waits here.
exec 8>"$W/session.lock"
flock 8

export WINEPREFIX=$W/prefix WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A display of our own, unless TOVIK_USE_DISPLAY asks for the user's ($DISPLAY).
if [ -z "${TOVIK_USE_DISPLAY:-}" ]; then
  rm -f "$W/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$W/display" >/dev/null 2>&1 8>&- &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$W/display" ] && break; sleep 0.05; done
  [ -s "$W/display" ] || { echo "wine-session: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$W/display")
fi

# The prefix, once per build tree (and again when its settings change).
stamp=$W/prefix.stamp
want=$(sha256sum "$here/wine-prefix.reg" | cut -c1-16)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  echo "wine-session: creating the Wine prefix $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 8>&- || true
  wine regedit /S "$here/wine-prefix.reg" </dev/null >/dev/null 2>&1 8>&-
  wineserver -w
  echo "$want" > "$stamp"
fi

# A persistent server, with its services started apart from the command's output pipes
# (otherwise a command such as ctest waits for them forever).
wineserver -p 8>&-
wine wineboot </dev/null >/dev/null 2>&1 8>&- || true

set +e
"$@" 8>&-
rc=$?
set -e
exit $rc
