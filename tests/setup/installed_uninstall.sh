#!/usr/bin/env bash
# The main command's installation removed by the uninstaller it installs: tools/install.sh (the
# install step of tools/main.sh), then "Uninstall.exe /S" run from the install folder, as a
# user would. Run by ctest in a Wine session of its own (tools/wine-session.sh --own).
#   installed_uninstall.sh <build dir>
set -uo pipefail
B=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
export WINEDEBUG=-all
dir=$WINEPREFIX/drive_c/Tovikdock
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovikdock'
source "$top/tests/launcher/steps.sh"

exists() { [ -e "$1" ] && echo yes || echo no; }
value_of() { # value_of <value name>: the uninstall key's value, empty when absent
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { print $3 }'
}
key_exists() { wine reg query "$key" >/dev/null 2>&1 && echo yes || echo no; }
# Waits up to 60 s until the command prints the wanted text.
settle() { # settle <wanted> <command...>
  local wanted=$1; shift
  for _ in $(seq 300); do [ "$("$@")" == "$wanted" ] && return; sleep 0.2; done
}

rm -rf "$dir"
wine reg delete "$key" /f >/dev/null 2>&1
check "install step" 0 "$("$top/tools/install.sh" "$B" >&2; echo $?)"
for name in Tovikdock.exe skin.zip Uninstall.exe; do
  check "installed $name" yes "$(exists "$dir/$name")"
done
check "InstallLocation" 'C:\Tovikdock' "$(value_of InstallLocation)"
check "DisplayVersion from /postinstall" 1.0.0.0 "$(value_of DisplayVersion)"

# The uninstaller hands its work to a copy of itself in the temporary folder and ends with 0;
# the copy removes the files, the emptied folder and then the key.
check "Uninstall.exe /S from the install folder" 0 "$(wine 'C:\Tovikdock\Uninstall.exe' /S >/dev/null 2>&1; echo $?)"
settle no key_exists
for name in Tovikdock.exe skin.zip Uninstall.exe; do
  check "removed $name" no "$(exists "$dir/$name")"
done
check "removed the install folder" no "$(exists "$dir")"
check "removed the uninstall key" no "$(key_exists)"
# What a failed run would leave for the next one, and the temporary copy.
wine reg delete "$key" /f >/dev/null 2>&1
find "$WINEPREFIX/drive_c/users" -name 'Tovikdock~vemto~temp~*.exe' -delete 2>/dev/null
finish
