#!/usr/bin/env bash
# Runs the README's example commands as a user types them from the clone's root after the main
# command, and checks what each did. Run by ctest inside tools/wine-session.sh (it needs the
# session's TOVIK_WINE_SNAPSHOT).
#   readme_examples.sh <source dir> <build dir>
#
# The commands run in a copy of the clone's root made of links (so what they write stays out of
# the clone), whose build-release/ links the tested build tree's files and has a Wine prefix of
# its own, copied from the session's: each command's "tools/wine-session.sh build-release ..."
# runs as typed, in a session of its own.
#
# Every indented command line of the README is taken, but for those that need more than a
# machine set up by the two commands can give here: the main command itself and the suite
# (whose filters are checked instead) and the commands for the user's own display. Last, the
# session's wait that the README describes, for programs started by a drive path and by a Unix
# path.
set -uo pipefail
top=$(cd "$1" && pwd)
B=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check <what> <expected> <actual>
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
if [ -z "${TOVIK_WINE_SNAPSHOT:-}" ] || [ ! -f "$B/wine/prefix.stamp" ]; then
  echo "readme_examples: run inside tools/wine-session.sh (tools/test.sh does)" >&2
  exit 99
fi
unset TOVIK_USE_DISPLAY TOVIK_SESSION_WAIT   # as the user types them

work=$(mktemp -d "$B/readme-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/build-release/wine"
for entry in "$top"/* "$top"/.[!.]*; do
  case ${entry##*/} in build-*|.git) continue ;; esac
  [ -e "$entry" ] && ln -s "$entry" "$root/${entry##*/}"
done
for entry in "$B"/*; do
  case ${entry##*/} in wine|readme-examples.*|artifacts) continue ;; esac
  ln -s "$entry" "$root/build-release/${entry##*/}"
done
"$top/tools/copy-prefix.sh" "$TOVIK_WINE_SNAPSHOT" "$root/build-release/wine/prefix"
cp "$B/wine/prefix.stamp" "$root/build-release/wine/prefix.stamp"
rel=$root/build-release

# png_size <file>: "<width>x<height>" of a PNG file, empty when it is none.
png_size() {
  [ "$(head -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
  local b
  read -ra b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))x$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}
# prefix_processes <prefix>: the processes whose environment names that Wine prefix.
prefix_processes() {
  local d
  for d in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF "WINEPREFIX=$1" && echo "${d#/proc/}"
  done
  return 0
}
# in_session <command...>: a command inside a session of the copy's build tree.
in_session() { (cd "$root" && tools/wine-session.sh build-release "$@"); }

# run <line>: runs the line from the copy's root; its output goes to $work/out, its exit code
# to $rc. At most 300 s.
run() {
  (cd "$root" && timeout 300 bash -c "$1") >"$work/out" 2>"$work/err"
  rc=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
}

# The effects of a tool's example, read from its arguments.
check_effects() { # check_effects <line> <words...>
  local line=$1; shift
  local words=("$@") i
  case $line in
  *xsrun.exe*)
    local script=${words[-1]}
    check "xsrun's output is the sample's expected output" "$(cat "$top/${script%.xs}.expected")" \
      "$(cat "$work/out.txt")"
    ;;
  *imgconv.exe*)
    local n=${#words[@]}
    check "imgconv wrote ${words[n-3]} at the size asked for" "${words[n-2]}x${words[n-1]}" \
      "$(png_size "$root/${words[n-3]}")"
    ;;
  *skinview.exe*|*darkdialog.exe*)
    for ((i = 0; i < ${#words[@]}; i++)); do
      [ "${words[i]}" = --png ] || continue
      local size
      size=$(png_size "$root/${words[i + 1]}")
      if [[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]]; then echo "ok: ${words[i + 1]} is a picture ($size)"
      else fail "${words[i + 1]} is not a picture"; fi
    done
    ;;
  convert\ *)
    [ -s "$root/${words[-1]}" ] && echo "ok: ${words[-1]} written" || fail "${words[-1]} was not written"
    ;;
  *psddump.exe*)
    grep -q . "$work/out.txt" && echo "ok: psddump printed the document" || fail "psddump printed nothing"
    ;;
  *mkpackage*)
    local out=${words[1]} stub=
    for ((i = 0; i < ${#words[@]}; i++)); do [ "${words[i]}" = --stub ] && stub=${words[i + 1]}; done
    if [ -s "$root/$out" ] && [ "$(stat -Lc %s "$root/$out")" -gt "$(stat -Lc %s "$root/$stub")" ]; then
      echo "ok: $out is the stub with a package"
    else
      fail "$out is not the stub with a package"
    fi
    ;;
  esac
}

# The uninstall key's presence, read in a session.
key_exists() {
  in_session wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovikdock' \
    >/dev/null 2>&1 && echo yes || echo no
}

mapfile -t lines < <(sed -n 's/^    \([^ ].*\)$/\1/p' "$top/README.md")
[ "${#lines[@]}" -gt 0 ] || fail "the README has no example commands"
for line in "${lines[@]}"; do
  echo "== $line"
  eval "words=($line)"
  case $line in
  tools/main.sh*)
    echo "skipped: the main command (the suite's launcher entries cover what it starts)"
    ;;
  tools/test.sh*|*=*\ tools/test.sh*)
    # The suite cannot run inside itself: its filter must select an entry, and a case filter
    # must select cases of it.
    filter=${line#*tools/test.sh}
    prefix=${line%%tools/test.sh*}
    [ -n "${filter// /}" ] || { echo "skipped: the whole suite"; continue; }
    run "cd '$B' && ${prefix}ctest -N -V $filter"
    total=$(sed -n 's/^Total Tests: //p' "$work/out.txt")
    if [ "${total:-0}" -gt 0 ]; then echo "ok: the filter selects $total entry(s)"
    else fail "the filter selects no entry: $(cat "$work/out.txt")"; fi
    if [[ $prefix == *GTEST_FILTER=* ]]; then
      # The selected entries' programs with the case filter (a second ctest would write into
      # the running one's files).
      mapfile -t commands < <(sed -n 's/^[0-9]*: Test command: //p' "$work/out.txt")
      rc=0
      : >"$work/cases.txt"
      for command in "${commands[@]}"; do
        (cd "$B" && eval "export $prefix" && eval "timeout 600 $command") >>"$work/cases.txt" 2>&1 || rc=$?
      done
      ran=$(tr -d '\r' <"$work/cases.txt" | sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran.*/\1/p' |
        awk '{ n += $1 } END { print n + 0 }')
      check "the case filter runs and passes" 0 "$rc"
      if [ "${ran:-0}" -gt 0 ]; then echo "ok: the case filter ran $ran case(s)"
      else fail "the case filter ran no case"; fi
    fi
    ;;
  WINEPREFIX=*)
    echo "skipped: needs your display"
    ;;
  *Uninstall.exe*)
    # After the main command's installation.
    in_session tools/install.sh build-release >"$work/install.txt" 2>&1
    check "installed for the uninstall" yes "$([ -f "$rel/wine/prefix/drive_c/Tovikdock/Tovikdock.exe" ] && echo yes || echo no)"
    check "the uninstall key is written" yes "$(key_exists)"
    run "$line"
    check "exit code" 0 "$rc"
    for name in Tovikdock.exe skin.zip Uninstall.exe ""; do
      check "removed C:\\Tovikdock\\$name once the command ended" no \
        "$([ -e "$rel/wine/prefix/drive_c/Tovikdock/$name" ] && echo yes || echo no)"
    done
    check "removed the uninstall key" no "$(key_exists)"
    if [[ $line == *'~vemto~temp~.exe'* ]]; then
      # A copy by the temporary copy's name runs in place: its own exit code is the uninstall's.
      run "$line"
      check "run again: the exit code of no installation (904 modulo 256)" 136 "$rc"
    fi
    ;;
  *)
    run "$line"
    check "exit code" 0 "$rc"
    [ "$rc" -eq 0 ] || cat "$work/err"
    check_effects "$line" "${words[@]}"
    ;;
  esac
done
# What the README says of a session's wait: a program left running past TOVIK_SESSION_WAIT is
# named and ended, and the session ends with 124.
echo "== a program left running past TOVIK_SESSION_WAIT=2"
began=$SECONDS
run "TOVIK_SESSION_WAIT=2 tools/wine-session.sh build-release wine cmd /c start /b ping -n 60 127.0.0.1"
check "exit code" 124 "$rc"
check "the limit and the program named" "1 1" \
  "$(grep -c 'still running after 2 s' "$work/err") $(grep -c 'ping.exe' "$work/err")"
check "ended within the limit and the session's start and end" 1 "$(( SECONDS - began < 30 ))"

# The same for programs started by a Unix path, relative to where the command runs and absolute
# (as the README's examples start them): named as they were started, and ended with the session.
relative=build-release/tests/setup/proctool.exe
absolute=$rel/tests/launcher/holdwindow.exe
cat >"$work/leave.sh" <<EOF
wine $relative sleep 60000 &
wine '$absolute' &
sleep 1
EOF
echo "== programs started by a Unix path left running past TOVIK_SESSION_WAIT=2"
began=$SECONDS
run "TOVIK_SESSION_WAIT=2 tools/wine-session.sh build-release bash '$work/leave.sh'"
check "exit code" 124 "$rc"
check "the limit named" 1 "$(grep -c 'still running after 2 s' "$work/err")"
check "the program started by a relative path named as started" 1 "$(grep -cxF "  $relative" "$work/err")"
check "the program started by an absolute path named as started" 1 "$(grep -cxF "  $absolute" "$work/err")"
check "ended within the limit and the session's start and end" 1 "$(( SECONDS - began < 30 ))"
for _ in $(seq 50); do [ -z "$(prefix_processes "$rel/wine/prefix")" ] && break; sleep 0.1; done
check "no process of the prefix left" "" "$(prefix_processes "$rel/wine/prefix")"

# A program started by a Unix path that ends by itself within the limit (it sleeps 3 s, the
# command ends after 1 s) is waited for: it runs to its end (the subshell writes how many
# milliseconds it ran) and the session ends with 0 after it.
cat >"$work/finish.sh" <<EOF
(start=\$(date +%s%3N); wine $relative sleep 3000; echo \$((\$(date +%s%3N) - start)) >'$work/ran') &
sleep 1
EOF
echo "== a program started by a Unix path that ends within TOVIK_SESSION_WAIT"
run "tools/wine-session.sh build-release bash '$work/finish.sh'"
check "exit code" 0 "$rc"
check "nothing named" 0 "$(grep -c 'still running' "$work/err")"
for _ in $(seq 50); do [ -s "$work/ran" ] && break; sleep 0.1; done
ran=$(cat "$work/ran" 2>/dev/null)
if [ "${ran:-0}" -ge 3000 ]; then echo "ok: the program ran to its end (${ran} ms)"
else fail "the program was ended after ${ran:-?} ms, before its 3000 ms"; fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
