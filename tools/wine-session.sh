#!/usr/bin/env bash
# tools/wine-session.sh <build dir> <command...>
# tools/wine-session.sh --own <command...>
#
# Runs a command (usually ctest) inside a Wine session for the build tree: a virtual X display
# (Xvfb; with TOVIK_USE_DISPLAY set, the user's $DISPLAY instead), the build tree's own Wine
# prefix (made once, set to Windows 10 build 19045, crash dialogs and the debugger off,
# unmanaged windows), a persistent wineserver whose services are started detached from the
# command's output, and everything stopped again afterwards.
#
# --own, inside such a session, gives the command a session of its own: a display of its own, a
# copy of the build tree's prefix as it was when the session began (TOVIK_WINE_SNAPSHOT) in a
# temporary folder and a wineserver of its own, all removed afterwards. Test programs that use
# the display's shared state (focus, the cursor, injected input, screen pixels) or the prefix's
# (the registry, C:\) run this way, side by side with the others.
set -euo pipefail
usage() {
  echo "usage: $0 <build dir> <command...>" >&2
  echo "       $0 --own <command...>   (inside a session)" >&2
  exit 2
}
[ $# -ge 2 ] || usage
here=$(cd "$(dirname "$0")" && pwd)

export WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# The files of a prefix that are Wine's own programs and tables: nothing writes them while the
# prefix matches the installed Wine (the stamp below holds Wine's version), so a copy links them.
wine_files=( -type f -path './drive_c/windows/system32/*' \(
  -name '*.dll' -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' -o -name '*.ocx' -o
  -name '*.tlb' -o -name '*.nls' -o -name '*.acm' -o -name '*.cpl' -o -name '*.ds' \) )

# copy_prefix <from> <to>: a prefix another wineserver can use; Wine's own files are hard links
# (about 650 of its 700 MB), everything else (registry, user folders, test leftovers) is copied.
copy_prefix() {
  mkdir "$2"
  (cd "$1" && find . ! \( "${wine_files[@]}" \) -print0 | tar --null --no-recursion -T - -cf -) |
    tar -C "$2" -xf -
  (cd "$1" && find . "${wine_files[@]}" -exec cp -l --parents -t "$2" {} +)
}

# stop_own <folder>: ends the Wine processes of an own session's prefix and removes the folder.
stop_own() {
  WINEPREFIX=$1/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$1"
}

own=
if [ "$1" = --own ]; then
  shift
  src=${TOVIK_WINE_SNAPSHOT:-}
  if [ -z "$src" ] || [ ! -d "$src/drive_c" ]; then
    echo "wine-session --own: no TOVIK_WINE_SNAPSHOT; run inside tools/wine-session.sh" >&2
    exit 99
  fi
  W=$(mktemp -d "$(dirname "$src")/own.XXXXXX")
  own=1
else
  B=$(cd "$1" && pwd); shift
  W=$B/wine
  mkdir -p "$W"
  # One session per build tree at a time: a second one waits here.
  exec 8>"$W/session.lock"
  flock 8
fi
export WINEPREFIX=$W/prefix

xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "$own" ]; then
    rm -rf "$W"
  else
    # Own sessions whose command was killed (a time limit) leave their folder behind.
    for left in "$W"/own.*; do [ -d "$left" ] && stop_own "$left"; done
    rm -rf "$W/snapshot"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A display of our own, unless TOVIK_USE_DISPLAY asks for the user's ($DISPLAY); an own
# session always has one.
if [ -n "$own" ] || [ -z "${TOVIK_USE_DISPLAY:-}" ]; then
  rm -f "$W/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$W/display" >/dev/null 2>&1 8>&- &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$W/display" ] && break; sleep 0.05; done
  [ -s "$W/display" ] || { echo "wine-session: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$W/display")
fi

if [ -n "$own" ]; then
  copy_prefix "$src" "$WINEPREFIX"
else
  # The prefix, once per build tree (and again when its settings change).
  stamp=$W/prefix.stamp
  want=$( (cat "$here/wine-prefix.reg"; wine --version 2>/dev/null) | sha256sum | cut -c1-16)
  if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    echo "wine-session: creating the Wine prefix $WINEPREFIX" >&2
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 8>&- || true
    wine regedit /S "$here/wine-prefix.reg" </dev/null >/dev/null 2>&1 8>&-
    wineserver -w
    echo "$want" > "$stamp"
  fi
  # The prefix as it is now, before any program of this session changes it, for --own.
  rm -rf "$W/snapshot"
  copy_prefix "$WINEPREFIX" "$W/snapshot"
  export TOVIK_WINE_SNAPSHOT=$W/snapshot
fi

# A persistent server, with its services started apart from the command's output pipes
# (otherwise a command such as ctest waits for them forever; the server too outlives a command
# that a time limit kills).
wineserver -p </dev/null >/dev/null 2>&1 8>&-
wine wineboot </dev/null >/dev/null 2>&1 8>&- || true

set +e
"$@" 8>&-
rc=$?
set -e
exit $rc
