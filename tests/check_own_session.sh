#!/usr/bin/env bash
# Sessions of their own (tools/wine-session.sh --own) beside the session ctest runs in: two at
# once, each with its own display, prefix and wineserver; what one writes to the registry and to
# C:\ reaches neither the other nor the build tree's prefix; Wine's own files are linked and the
# registry copied; the command's exit code is passed on and its folder removed; a program the
# command left running is ended, not waited for.
#   check_own_session.sh <wine-session.sh> <proctool.exe>
set -uo pipefail
session=$1
proctool=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check <what> <expected> <actual>
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What a session of its own sees, written to <out>: its display and prefix, the link counts of
# a Wine program and of the user registry, and its own registry value and C:\ file read back
# after the other session has written its own. Ends with exit code 7.
cat > "$work/probe.sh" <<'EOF'
out=$1; who=$2
wine reg add 'HKCU\Software\TovikOwnSession' /v Who /d "$who" /f >/dev/null 2>&1
echo "$who" > "$WINEPREFIX/drive_c/tovik_own_session.txt"
touch "$out.ready"
for _ in $(seq 300); do [ -e "$out.go" ] && break; sleep 0.1; done
{
  echo "display $DISPLAY"
  echo "prefix $WINEPREFIX"
  echo "program_links $(stat -c %h "$WINEPREFIX/drive_c/windows/system32/kernel32.dll")"
  echo "registry_links $(stat -c %h "$WINEPREFIX/user.reg")"
  echo "value $(wine reg query 'HKCU\Software\TovikOwnSession' /v Who 2>/dev/null | tr -d '\r' |
    awk '$1 == "Who" { print $3 }')"
  echo "file $(cat "$WINEPREFIX/drive_c/tovik_own_session.txt")"
} > "$out"
exit 7
EOF

# Both sessions write, then each reads once both have written.
for who in A B; do
  "$session" --own bash "$work/probe.sh" "$work/$who" "$who" > "$work/$who.log" 2>&1 &
  eval "pid_$who=$!"
done
for _ in $(seq 600); do [ -e "$work/A.ready" ] && [ -e "$work/B.ready" ] && break; sleep 0.1; done
touch "$work/A.go" "$work/B.go"
wait "$pid_A"; check "A: the command's exit code" 7 "$?"
wait "$pid_B"; check "B: the command's exit code" 7 "$?"
field() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1"; }

for who in A B; do
  check "$who: its own registry value" "$who" "$(field $who value)"
  check "$who: its own file on C:" "$who" "$(field $who file)"
  [ -n "$(field $who display)" ] && [ "$(field $who display)" != "$DISPLAY" ] ||
    fail "$who: display [$(field $who display)] is not its own (the session's is $DISPLAY)"
  prefix=$(field $who prefix)
  [ -n "$prefix" ] && [ "$prefix" != "$WINEPREFIX" ] ||
    fail "$who: prefix [$prefix] is not its own (the session's is $WINEPREFIX)"
  [ "$(field $who program_links)" -ge 2 ] 2>/dev/null ||
    fail "$who: kernel32.dll is not linked (links: $(field $who program_links))"
  check "$who: the user registry is a copy (its link count)" 1 "$(field $who registry_links)"
  check "$who: its folder removed" "" "$(ls -d "$(dirname "$prefix")" 2>/dev/null)"
done
[ "$(field A display)" != "$(field B display)" ] || fail "both sessions on display $(field A display)"
[ "$(field A prefix)" != "$(field B prefix)" ] || fail "both sessions in prefix $(field A prefix)"

check "the build tree's prefix has no value of theirs" 1 \
  "$(wine reg query 'HKCU\Software\TovikOwnSession' >/dev/null 2>&1; echo $?)"
check "the build tree's prefix has no file of theirs" 1 \
  "$(test -e "$WINEPREFIX/drive_c/tovik_own_session.txt"; echo $?)"
check "the snapshot has no file of theirs" 1 \
  "$(test -e "$TOVIK_WINE_SNAPSHOT/drive_c/tovik_own_session.txt"; echo $?)"

# An own session does not wait for the programs its command left running, however they were
# started (here by a Unix path), even with a wait asked for: it ends them with itself.
began=$SECONDS
TOVIK_SESSION_WAIT=60 "$session" --own bash -c 'echo "$WINEPREFIX"; wine "$0" sleep 60000 & sleep 1; exit 5' \
  "$proctool" >"$work/left.log" 2>&1; code=$?
check "--own with a program left running: exit code" 5 "$code"
check "--own with a program left running: ended without waiting" 1 "$(( SECONDS - began < 30 ))"
check "--own with a program left running: nothing named" 0 "$(grep -c 'still running' "$work/left.log")"
left_prefix=$(head -n1 "$work/left.log")
for _ in $(seq 50); do
  left=$(for d in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF "WINEPREFIX=$left_prefix" && echo "${d#/proc/}"
  done)
  [ -z "$left" ] && break
  sleep 0.1
done
check "--own with a program left running: no process of its prefix left" "" "$left"

# Outside a session there is nothing to copy.
message=$(env -u TOVIK_WINE_SNAPSHOT "$session" --own true 2>&1); code=$?
check "--own outside a session: exit code" 99 "$code"
check "--own outside a session: message" \
  "wine-session --own: no TOVIK_WINE_SNAPSHOT; run inside tools/wine-session.sh" "$message"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
