#!/usr/bin/env bash
# tools/install.sh <build dir>
# Installs Tovikdock into the build tree's Wine prefix as its installer would: Tovikdock.exe,
# skin.zip and Uninstall.exe side by side in C:\Tovikdock, the uninstall key's installer values
# ("InstallLocation", "DisplayName", "UninstallString"), then the launcher's own "/postinstall"
# (its version and size). Runs inside tools/wine-session.sh; tools/launch.sh and the test of
# the installed uninstaller (tests/setup/installed_uninstall.sh) install through it.
set -euo pipefail
B=$(cd "$1" && pwd)
export WINEDEBUG=-all
folder='C:\Tovikdock'
dir=$WINEPREFIX/drive_c/Tovikdock
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovikdock'
mkdir -p "$dir"
cp "$B/launcher/Tovikdock.exe" "$B/launcher/skin.zip" "$B/setup/Uninstall.exe" "$dir/"
reg_sz() { wine reg add "$key" /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1; }
if ! { reg_sz InstallLocation "$folder" && reg_sz DisplayName Tovikdock &&
       reg_sz UninstallString "\"$folder\\Uninstall.exe\""; }; then
  echo "install: the uninstall key could not be written" >&2
  exit 1
fi
wine "$folder\\Tovikdock.exe" /postinstall >/dev/null 2>&1 || {
  echo "install: /postinstall reported a failure" >&2
  exit 1
}
