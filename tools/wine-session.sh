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
# The session ends once the Windows programs its command started have ended too (a program
# that hands its work to another process, such as the uninstaller's temporary copy, is waited
# for), at most TOVIK_SESSION_WAIT seconds (default 120; 0 does not wait): then the programs
# still running are named and ended, and the session ends with 124 unless the command failed.
#
# --own, inside such a session, gives the command a session of its own: a display of its own, a
# copy of the build tree's prefix as it was when the session began (TOVIK_WINE_SNAPSHOT) in a
# temporary folder and a wineserver of its own, all removed afterwards. Test programs that use
# the display's shared state (focus, the cursor, injected input, screen pixels) or the prefix's
# (the registry, C:\) run this way, side by side with the others. An own session does not wait
# for the programs its command left running: it ends them.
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

# Wine's own processes of a prefix, which run as long as its server does.
wine_services='services.exe explorer.exe winedevice.exe plugplay.exe svchost.exe rpcss.exe conhost.exe'

# The files a Windows program's process runs as (its /proc/PID/exe): Wine's loaders, where this
# system keeps them (Debian's /usr/lib/wine, beside WINELOADER and beside the wine command).
# Looked up by find_wine_loaders when a session first waits for its programs.
wine_loader_names='wine64 wine wine64-preloader wine-preloader'
wine_loaders=()
find_wine_loaders() {
  local dir name
  wine_loaders=()
  for dir in /usr/lib/wine ${WINELOADER:+"${WINELOADER%/*}"} "$(dirname "$(readlink -f "$(command -v wine)")")"; do
    for name in $wine_loader_names; do
      [ -f "$dir/$name" ] && wine_loaders+=("$dir/$name")
    done
  done
}

# own_programs: the Windows programs running in this session's prefix other than Wine's own
# services, one "<pid> <program>" per line, the program as it was started (a drive path, or a
# Unix path, relative or absolute). Such a process runs as a Wine loader, carries the prefix in
# its environment and shows the program as its first argument; while the loader is still
# starting it, the loader's own path comes first. Other processes (the command's shell, the
# wine command's script, wineserver, Xvfb) are no Windows programs.
own_programs() {
  local d program name loader found args
  for d in /proc/[0-9]*; do
    found=
    for loader in "${wine_loaders[@]}"; do
      [ "$d/exe" -ef "$loader" ] && { found=1; break; }
    done
    [ -n "$found" ] || continue
    mapfile -d '' -t args 2>/dev/null <"$d/cmdline" || continue
    while [ ${#args[@]} -gt 0 ] && [[ " $wine_loader_names " == *" ${args[0]##*/} "* ]]; do
      args=("${args[@]:1}")
    done
    program=${args[0]:-}
    case $program in ''|-*) continue ;; esac   # the loader alone or with its options (--version)
    program=${program#'\\?\'}   # a long-path form: \\?\C:\...
    name=${program##*\\}
    case $program in
      [Cc]:\\windows\\system32\\*) [[ " $wine_services " == *" ${name,,} "* ]] && continue ;;
    esac
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "${d#/proc/} $program"
  done
}

# wait_for_programs <seconds>: waits until own_programs lists nothing, at most that long; false
# (with the programs named on standard error) when some are still running then.
wait_for_programs() {
  local limit=$1 left end
  [ "$limit" -gt 0 ] || return 0
  find_wine_loaders
  end=$((SECONDS + limit))
  while left=$(own_programs) && [ -n "$left" ]; do
    if [ "$SECONDS" -ge "$end" ]; then
      echo "wine-session: still running after ${limit} s, ended with the session (TOVIK_SESSION_WAIT sets the limit):" >&2
      echo "$left" | sed 's/^[0-9]* /  /' >&2
      return 1
    fi
    sleep 0.2
  done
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
  "$here/copy-prefix.sh" "$src" "$WINEPREFIX"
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
  "$here/copy-prefix.sh" "$WINEPREFIX" "$W/snapshot"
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
if [ -z "$own" ] && ! wait_for_programs "${TOVIK_SESSION_WAIT:-120}" && [ "$rc" -eq 0 ]; then
  rc=124
fi
exit $rc
