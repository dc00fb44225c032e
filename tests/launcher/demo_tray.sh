#!/usr/bin/env bash
# The launcher's notification icon under Wine on the virtual display, clicked with the X server's
# own pointer (xdotool): with no tray on the display, Wine shows the icon in its own window
# "Wine System Tray". A "/tray" start (hidden) puts the icon there; a left click on it shows the
# window; the hide button hides it and the one-time notice balloon points at the icon; a right
# click opens the icon's menu, Esc closes it, and its entries chosen by keys (SendInput) show
# the window (Open), the settings and about dialogs (Settings, About) and end the launcher
# (Exit: its exit code 0, the icon and Wine's tray window gone). Run by ctest inside
# tools/wine-session.sh --own (WINEPREFIX and DISPLAY set).
#   demo_tray.sh <Tovikdock.exe> <skin.zip> <launchctl.exe> <artifacts folder>
set -uo pipefail
exe=$1; skinzip=$2; ctl=$3; art=$4
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all
dir=$WINEPREFIX/drive_c/tovik_tray_$$
source "$here/steps.sh"
command -v xdotool >/dev/null || { echo "xdotool is missing (tools/setup-machine.sh installs it)"; exit 1; }
mkdir -p "$art" "$dir"
rm -f "$art"/*.png

ctl() { wine "$ctl" "$@" 2>/dev/null | tr -d '\r'; }
# Runs a command until it prints the value, for up to 20 s; prints its last answer.
wait_for() { # wait_for <value> <command...>
  local answer end=$((SECONDS + 20))
  while answer=$("${@:2}"); [ "$answer" != "$1" ] && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
  echo "$answer"
}
# 1 when the launcher's window is shown, both for Windows and as a viewable X window (the
# pointer reaches only those), else 0.
shown() {
  [ "$(ctl info | cut -d' ' -f2)" == 1 ] && xdotool search --onlyvisible --name '^Tovikdock$' >/dev/null 2>&1 &&
    echo 1 || echo 0
}
visible() { ctl info | cut -d' ' -f2; }
# 1 while a pop-up menu or a dialog box is open, else 0.
menu_open() { ctl menu 0 >/dev/null && echo 1 || echo 0; }
box_open() { ctl box 0 >/dev/null && echo 1 || echo 0; }
# The X windows titled "Wine System Tray" that the display shows (mapped and viewable).
x_trays() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | wc -l; }
# A real click of the display's pointer: xdotool click <button> <x> <y>.
click() { xdotool mousemove "$2" "$3" click "$1"; }
# A right click on the icon; once its menu shows, the keys are typed into it (SendInput). Prints
# the menu's entries as launchctl reads them. The click gives the display's keyboard focus to
# Wine's tray window (another process): an Esc typed at the display (xdotool) leaves the menu
# open, while SendInput reaches the thread that the menu made the foreground one.
icon_menu() { click 3 "$icon_x" "$icon_y"; ctl menu 20000 "$@"; }
# The hide button (36 x 36 at the title bar's right end) clicked.
hide() {
  read -r _ _ _ _ _ _ top right _ <<<"$(ctl info)"
  click 1 $((right - 18)) $((top + 18))
}
# Waits up to 20 s for the launcher's wine to end; sets $code to its exit code (the Windows
# program's), or to "running".
wait_launcher() {
  local end=$((SECONDS + 20))
  while kill -0 "$launcher" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
  if kill -0 "$launcher" 2>/dev/null; then code=running; else wait "$launcher"; code=$?; fi
}
VK_RETURN=0x0D; VK_ESCAPE=0x1B; VK_DOWN=0x28

cp "$exe" "$skinzip" "$dir/"
wine reg delete 'HKCU\Software\Tovikdock' /f >/dev/null 2>&1

# --- "/tray": no window shown, the icon in Wine's tray window at the display's top left ------------------
wine "$dir/Tovikdock.exe" /tray >/dev/null 2>&1 & launcher=$!; pids+=("$launcher")
check "window made" 0 "$(ctl waitwindow 30000; echo $?)"
check "/tray: the shell holds the icon" 1 "$(wait_for 1 ctl trayicon 1)"
read -r hwnd _ <<<"$(ctl find)"
check "/tray: no visible window" 0 "$(visible)"
tray=$(ctl tray 20000)
read -r _ tray_l tray_t tray_r tray_b _ <<<"$tray"
read -r icon_l icon_t icon_r icon_b _ <<<"${tray#* icon }"
check "Wine's tray window: at the top left" "0 0" "$tray_l $tray_t"
check "Wine's tray window: one icon (the launcher's)" 1 "$(grep -o ' icon ' <<<"$tray" | wc -l)"
check "Wine's tray window: shown on the display" 1 "$(wait_for 1 x_trays)"
eval "$(xdotool search --onlyvisible --name '^Wine System Tray$' getwindowgeometry --shell 2>/dev/null)"
check "Wine's tray window: the X window has its rectangle" "$tray_l $tray_t $((tray_r - tray_l)) $((tray_b - tray_t))" \
  "${X:-} ${Y:-} ${WIDTH:-} ${HEIGHT:-}"
check "the icon lies inside the tray window" 1 \
  "$(( icon_l >= tray_l && icon_t >= tray_t && icon_r <= tray_r && icon_b <= tray_b && icon_r > icon_l ))"
icon_x=$(((icon_l + icon_r) / 2)); icon_y=$(((icon_t + icon_b) / 2))
check "the icon shows the launcher's icon (its blue)" 2B5797 "$(wait_for 2B5797 ctl pixel "$icon_x" "$icon_y")"

# --- A left click on the icon shows the window ------------------------------------------------------------
click 1 "$icon_x" "$icon_y"
check "left click: the window shown" 1 "$(wait_for 1 shown)"

# --- The hide button hides it; the one-time notice balloon points at the icon -----------------------------
hide
check "hide button: the window hidden" 0 "$(wait_for 0 visible)"
read -r _ b_l b_t b_r b_b _ text <<<"$(ctl balloon 20000)"
check "the balloon's text" \
  "Tovikdock is still running in the notification area. Click the icon or press Ctrl+Alt+L to open it again." \
  "${text:-}"
check "the balloon points at the icon" 1 \
  "$(( ${b_l:-1} <= icon_x && icon_x <= ${b_r:-0} && ${b_t:-1} <= icon_y && icon_y <= ${b_b:-0} ))"
xwd -root -silent | /usr/bin/convert xwd:- -crop 640x160+0+0 +repage "$art/tray-balloon.png" ||
  fail "screenshot of the tray and the balloon"

# --- A right click opens the icon's menu; Esc closes it and nothing else happens ----------------------------
menu=$(icon_menu $VK_ESCAPE)
# Wine keeps a menu in its process: another process's MN_GETHMENU handle reads nothing. The
# entries are proved by their effects below, in their order.
check "right click: the menu opened (its entries unreadable from another process, Wine gap)" "?" "$menu"
check "Esc: the menu closed" 0 "$(wait_for 0 menu_open)"
check "Esc: the window still hidden" 0 "$(visible)"
check "Esc: no dialog" 0 "$(box_open)"

# --- The first entry, Open, shows the window ---------------------------------------------------------------
icon_menu $VK_DOWN $VK_RETURN >/dev/null
check "menu, first entry (Open): the window shown" 1 "$(wait_for 1 shown)"
hide
check "hide button again: the window hidden" 0 "$(wait_for 0 visible)"

# --- The second, Settings, opens the settings dialog; the third, About, the about box ---------------------
icon_menu $VK_DOWN $VK_DOWN $VK_RETURN >/dev/null
check "menu, second entry (Settings): the settings dialog" "Settings" "$(ctl box 20000 | head -n1 | cut -d' ' -f1)"
check "the settings dialog leaves the window hidden" 0 "$(visible)"
ctl type $VK_ESCAPE
check "Esc closes the settings dialog" 0 "$(wait_for 0 box_open)"
icon_menu $VK_DOWN $VK_DOWN $VK_DOWN $VK_RETURN >/dev/null
check "menu, third entry (About): the about box" "About Tovikdock" "$(ctl box 20000 | head -n1 | sed 's/ | .*//')"
ctl type $VK_ESCAPE
check "Esc closes the about box" 0 "$(wait_for 0 box_open)"

# --- The fourth, Exit, ends the launcher: the icon and Wine's tray window go -----------------------------
icon_menu $VK_DOWN $VK_DOWN $VK_DOWN $VK_DOWN $VK_RETURN >/dev/null
wait_launcher
check "menu, fourth entry (Exit): the launcher's exit code" 0 "$code"
check "the icon removed" 0 "$(ctl trayicon 1 "0x$hwnd")"
check "Wine's tray window hidden with its last icon" 0 "$(wait_for 0 x_trays)"

finish
