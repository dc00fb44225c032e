#!/usr/bin/env bash
# The launcher as a program under Wine: install-time switches, the single instance, the skin's
# messages, hiding and showing, the settings it writes, with "wine reg export" after each step.
# Run by ctest inside tools/wine-session.sh (WINEPREFIX and DISPLAY are set).
#   e2e.sh <Tovikdock.exe> <skin.zip> <launchctl.exe> <artifacts folder> <skinview.exe>
set -uo pipefail
exe=$1; skinzip=$2; ctl=$3; art=$4; skinview=$5
export WINEDEBUG=-all
mkdir -p "$art"
name=tovik_e2e_$$
dir=$WINEPREFIX/drive_c/$name
win='C:\'$name
winexe=$win'\Tovikdock.exe'
source "$(dirname "$0")/steps.sh"

ctl() { wine "$ctl" "$@" 2>/dev/null | tr -d '\r'; }
# The export of a key as UTF-8 text, kept as an artifact of the step.
export_key() { # export_key <step> <key>
  local out="$art/$1.reg"
  rm -f "$dir/export.reg"
  wine reg export "$2" "$win\\export.reg" /y >/dev/null 2>&1 || { : > "$out"; return; }
  iconv -f UTF-16 -t UTF-8 "$dir/export.reg" | tr -d '\r' > "$out"
}
value_of() { # value_of <step> <value name>: the exported line's right side
  grep -m1 "^\"$2\"=" "$art/$1.reg" | cut -d= -f2-
}
start() { wine "$exe" "$@" >/dev/null 2>&1 & last=$!; pids+=("$last"); }
run() { wine "$exe" "$@" >/dev/null 2>&1; echo $?; }
wait_for() { wait "$1"; code=$?; }   # the exit code of a started launcher, in $code

reset() {
  wine reg delete 'HKCU\Software\Tovikdock' /f >/dev/null 2>&1
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovikdock' /f >/dev/null 2>&1
  wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tovikdock /f >/dev/null 2>&1
}

mkdir -p "$dir"
cp "$exe" "$dir/Tovikdock.exe"
cp "$skinzip" "$dir/skin.zip"
exe=$dir/Tovikdock.exe
reset

# --- Install-time switches --------------------------------------------------------------------
check "/postinstall /autostart exit code" 0 "$(run /PostInstall /AUTOSTART /tray)"
export_key postinstall 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovikdock'
bytes=$(( $(stat -c %s "$dir/Tovikdock.exe") + $(stat -c %s "$dir/skin.zip") ))
check "DisplayVersion" '"1.0.0.0"' "$(value_of postinstall DisplayVersion)"
check "EstimatedSize" "$(printf 'dword:%08x' $(( (bytes + 1023) / 1024 )))" "$(value_of postinstall EstimatedSize)"
export_key postinstall-run 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
check "Run value" "\"\\\"C:\\\\$name\\\\Tovikdock.exe\\\" /tray\"" "$(value_of postinstall-run Tovikdock)"
check "nothing of the launcher's own key" 0 "$(wine reg query 'HKCU\Software\Tovikdock' 2>/dev/null | tr -d '\r' | grep -c REG_)"
start /autostart
check "/autostart alone starts normally" 0 "$(ctl waitwindow 30000 visible; echo $?)"
ctl close; wait_for "$last"; check "its exit code" 0 "$code"

wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tovikdock /d '"D:\Other\Tovikdock.exe" /tray' /f >/dev/null 2>&1
check "/cleanup with another copy's value" 0 "$(run /cleanup)"
export_key cleanup-other 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
check "another copy's value stays" '"\"D:\\Other\\Tovikdock.exe\" /tray"' "$(value_of cleanup-other Tovikdock)"
run /postinstall /autostart >/dev/null
check "/CLEANUP" 0 "$(run /CLEANUP)"
export_key cleanup 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
check "own value removed" "" "$(value_of cleanup Tovikdock)"
reset

# --- A normal start with an empty key ------------------------------------------------------------
start; first=$last
check "window shown" 0 "$(ctl waitwindow 30000 visible; echo $?)"
sleep 1
ctl shot "$art/first-frame.png"
# skinview shows the same skin as this first frame: the tab of the default group with its
# indicator, the add area, in the same places (the light window's constant alpha darkens the
# shot's colours alike; the reading compares contrasts only).
wine "$skinview" "$dir/skin.zip" skin.xml --png "$art/first-frame-skinview.png" >/dev/null 2>&1
tabs_of() { python3 "$(dirname "$0")/demo_shot.py" tabs "$1" 8 36 2>&1; }
frame_tabs=$(tabs_of "$art/first-frame.png")
check "the first frame's tab bar: one tab and the add area" 1 \
  "$([[ $frame_tabs =~ ^strip\ [0-9]+\ [0-9]+\ names\ [0-9]+\ [0-9]+\ indicator ]] && echo 1 || echo 0)"
check "skinview's tab bar is the first frame's" "$frame_tabs" "$(tabs_of "$art/first-frame-skinview.png")"
export_key start 'HKCU\Software\Tovikdock'
check "nothing written at start" "" "$(grep -c '^"' "$art/start.reg" | grep -v '^0$')"
read -r _ vis _ ico _ l t r b _ exs _ alpha <<<"$(ctl info)"
check "light alpha" 242 "$alpha"
check "layered" 1 "$(( (exs & 0x80000) != 0 ))"
# The title bar's colour beside the tabs, and the menu button's glyph (white) over it.
bar=$(ctl pixel $((r - 120)) $((t + 4)))
case "$bar" in 2B5797|2?5?9?) echo "ok: title bar colour $bar";; *) fail "title bar colour $bar";; esac
glyph=$(ctl pixel $((r - 72 + 15)) $((t + 12)))
case "$glyph" in FFFFFF|F?F?F?) echo "ok: menu glyph $glyph";; *) fail "menu glyph $glyph";; esac
glyph=$(ctl pixel $((r - 36 + 15)) $((t + 17)))
case "$glyph" in FFFFFF|F?F?F?) echo "ok: hide glyph $glyph";; *) fail "hide glyph $glyph";; esac

# --- A second start while it runs: shows it and exits 0 ----------------------------------------
ctl message 0x0112 0xF060 0 >/dev/null   # WM_SYSCOMMAND SC_CLOSE: the close box hides
check "close box hides" "visible 0" "$(ctl info | cut -d' ' -f1-2)"
export_key hidden 'HKCU\Software\Tovikdock'
check "TrayNoticeShown after the first hide" "dword:00000001" "$(value_of hidden TrayNoticeShown)"
check "second start exit code" 0 "$(run)"
check "second start showed the first" "visible 1" "$(ctl info | cut -d' ' -f1-2)"

# --- Keys and the skin's hide button ---------------------------------------------------------------
for keys in "+0x11 0x57" "0x1B" "+0x12 0x73"; do   # Ctrl+W, Esc, Alt+F4
  ctl keys $keys
  sleep 0.5
  check "keys $keys hide" "visible 0" "$(ctl info | cut -d' ' -f1-2)"
  ctl send 1 >/dev/null
done
read -r _ vis _ ico _ l t r b _ <<<"$(ctl info)"
ctl click $((r - 36 + 18)) $((t + 18))
sleep 0.5
check "CMD_HIDE hides" "visible 0" "$(ctl info | cut -d' ' -f1-2)"
ctl send 1 >/dev/null

# --- Exit by WM_CLOSE: the normal rectangle is saved ------------------------------------------------
read -r _ vis _ ico _ l t r b _ <<<"$(ctl info)"
ctl close
wait_for "$first"; check "exit code after WM_CLOSE" 0 "$code"
export_key closed 'HKCU\Software\Tovikdock'
rect=$(value_of closed MainWindowRect)
le() { printf '%02x,%02x,%02x,%02x' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )) $(( ($1 >> 16) & 255 )) $(( ($1 >> 24) & 255 )); }
check "MainWindowRect" "hex:$(le "$l"),$(le "$t"),$(le "$r"),$(le "$b")" "$rect"

# --- Dark: ThemeMode 2 ------------------------------------------------------------------------------
wine reg add 'HKCU\Software\Tovikdock' /v ThemeMode /t REG_DWORD /d 2 /f >/dev/null 2>&1
start; dark=$last
ctl waitwindow 30000 visible >/dev/null
sleep 1
ctl shot "$art/first-frame-dark.png"
read -r _ vis _ ico _ l t r b _ exs _ alpha <<<"$(ctl info)"
check "dark alpha" 250 "$alpha"
bar=$(ctl pixel $((r - 120)) $((t + 4)))
case "$bar" in 2A2D33|2?2?3?) echo "ok: dark title bar $bar";; *) fail "dark title bar $bar";; esac
ctl close; wait_for "$dark"; check "dark exit code" 0 "$code"

# --- A "/tray" start stays hidden; a first instance that stops answering; one that was killed --------
start /tray; tray=$last
ctl waitwindow 30000 >/dev/null
sleep 1
check "/tray starts hidden" "visible 0" "$(ctl info | cut -d' ' -f1-2)"
kill -STOP "$tray"
begin=$(date +%s)
check "second start against a stopped first" 1 "$(run)"
took=$(( $(date +%s) - begin ))
if [ "$took" -ge 4 ] && [ "$took" -le 20 ]; then echo "ok: gave up after ${took}s"; else fail "gave up after ${took}s"; fi
kill -CONT "$tray"; kill -9 "$tray"; wait "$tray" 2>/dev/null
start; after=$last
check "a start after a killed first runs" 0 "$(ctl waitwindow 30000 visible; echo $?)"
ctl close; wait_for "$after"; check "its exit code" 0 "$code"

# --- Skin failures -----------------------------------------------------------------------------------
mkdir -p "$dir/skin"
printf '<XSkin><Head/><Body><MyList Align="client"/></Body></XSkin>' > "$dir/skin/skin.xml"
start; good=$last
check "skin.zip wins over a broken skin folder" 0 "$(ctl waitwindow 30000 visible; echo $?)"
ctl close; wait "$good"
rm "$dir/skin.zip"
start; bad=$last
box=$(ctl box 30000 close)
check "skin without MyTabs" "Tovikdock | Could not load $win\\skin\\skin.xml" "$(echo "$box" | head -n1)"
wait_for "$bad"; check "its exit code" 1 "$code"
rm -rf "$dir/skin"
start; missing=$last
box=$(ctl box 30000 close)
check "missing skin" "Tovikdock | Could not find $win\\skin\\skin.xml" "$box"
wait_for "$missing"; check "its exit code" 1 "$code"

# --- A skin with an AVIF picture: it loads only with the AVIF module beside the program ----------
# The build puts no module beside Tovikdock.exe; skinview's folder has one.
module=$(dirname "$skinview")/TovikAvif.dll
if command -v avifenc >/dev/null 2>&1; then
  mkdir -p "$dir/skin"
  python3 -m zipfile -e "$skinzip" "$dir/skin"
  for picture in hide hide_dark; do   # the light and the dark theme's
    avifenc "$dir/skin/images/$picture.png" "$dir/skin/images/$picture.avif" >/dev/null 2>&1
    sed -i "s#\"images/$picture.png\"#\"images/$picture.avif\"#" "$dir/skin/skin.xml"
  done
  start; noavif=$last
  box=$(ctl box 30000 close)
  check "an AVIF picture without the module: the skin is refused, the picture named" "1 1" \
    "$(grep -cF "Could not load $win\\skin\\skin.xml" <<<"$box") $(grep -cE 'images/hide(_dark)?\.avif' <<<"$box")"
  [ -n "$box" ] || kill -9 "$noavif" 2>/dev/null   # no box: not left running
  wait_for "$noavif"; check "its exit code" 1 "$code"
  if [ -f "$module" ]; then
    cp "$module" "$dir/"
    start; withavif=$last
    if ctl waitwindow 30000 visible >/dev/null; then
      echo "ok: an AVIF picture with the module beside the program"
      ctl close
    else
      fail "an AVIF picture with the module beside the program: no window; $(ctl box 1000 close)"
      kill -9 "$withavif" 2>/dev/null
    fi
    wait_for "$withavif"; check "its exit code" 0 "$code"
    rm -f "$dir/TovikAvif.dll"
  else
    echo "skipped: no AVIF module in this build"
  fi
  rm -rf "$dir/skin"
else
  echo "skipped: no avifenc"
fi

finish
