#!/usr/bin/env bash
# Reaching the hidden launcher under Wine and changing its settings with real input: a "/tray"
# start (no visible window, the notification icon added), shown by a posted NIN_SELECT, hidden
# by Ctrl+Alt+L (SendInput), shown by the cursor resting in the hot corner; F5, always on top,
# a new hot key, the bottom-right corner and the dark theme chosen in the settings dialog, OK;
# the new hot key hides and shows it; Exit from the title-bar menu. After every step
# "wine reg export" of the key is compared value by value, byte for byte, with the expected
# store; screenshots show the light and the dark skin. Run by ctest inside
# tools/wine-session.sh (WINEPREFIX and DISPLAY set).
#   demo_reach.sh <Tovikdock.exe> <skin.zip> <launchctl.exe> <artifacts folder>
set -uo pipefail
exe=$1; skinzip=$2; ctl=$3; art=$4
here=$(cd "$(dirname "$0")" && pwd)
name=tovik_reach_$$
source "$here/demo_store.sh"

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
check_store() { # check_store <step> <what>: every exported value, byte for byte
  export_key "$1"
  check "$2: the whole key, byte for byte" "$($reg_py values "$art/$1.expected.reg")" "$($reg_py values "$art/$1.reg")"
}
# The names of the values whose bytes differ between two exports.
changed_values() { # changed_values <step> <step>
  diff <($reg_py values "$art/$1.reg") <($reg_py values "$art/$2.reg") | grep '^[<>]' | cut -d' ' -f2 | sort -u |
    tr '\n' ' ' | sed 's/ $//'
}
visible() { ctl info | cut -d' ' -f2; }
alpha() { ctl info | cut -d' ' -f13; }
# Runs a command until it prints the value, for up to 3 s; prints its last answer.
wait_for() { # wait_for <value> <command...>
  local answer
  for _ in $(seq 1 30); do answer=$("${@:2}"); [ "$answer" == "$1" ] && break; sleep 0.1; done
  echo "$answer"
}
wait_visible() { wait_for "$1" visible; }
window_rect() { read -r _ _ _ _ _ left top right bottom _ exstyle _ alpha <<<"$(ctl info)"; }
shot() { ctl shot "$art/$1.png" || fail "screenshot $1"; }
# Pixels of a colour in a rectangle of a screenshot (window coordinates).
count() { $shot_py count "$art/$1.png" "$2" 2 "$3" "$4" "$5" "$6" | cut -d' ' -f2; }
# The skin's colours: the title bar beside the buttons (120 x 6 pixels) and the list's empty area
# (200 x 100 pixels below the two items).
check_skin() { # check_skin <step> <title bar rgb> <list rgb> <what>
  local w=$((right - left))
  check "$4: title bar" 720 "$(count "$1" "$2" $((w - 200)) 2 $((w - 80)) 8)"
  check "$4: list" 20000 "$(count "$1" "$3" 300 250 500 350)"
}
# Whether the shell holds the launcher's notification icon (its id is 1).
tray_icon() { ctl trayicon 1 "$@"; }
VK_RETURN=0x0D; VK_CONTROL=0x11; VK_MENU=0x12; VK_SPACE=0x20; VK_END=0x23; VK_UP=0x26; VK_F5=0x74; VK_F9=0x78
NIN_SELECT=0x400
IDC_TOPMOST=1008; IDC_HOTKEY=1013; IDC_CORNER=1016; IDC_THEME=1027

# --- The seed: one group of two files; no settings stored -------------------------------------------------
mkdir -p "$dir/items"
cp "$exe" "$dir/Tovikdock.exe"; exe=$dir/Tovikdock.exe
cp "$skinzip" "$dir/skin.zip"
echo a > "$dir/items/a.txt"; echo b > "$dir/items/b.txt"
json_path() { sed 's/\\/\\\\/g' <<<"$1"; }
items=$(printf '["%s","","",""],["%s","","",""]' "$(json_path "$win\\items\\a.txt")" "$(json_path "$win\\items\\b.txt")")
model() { # model [dwords json [rect json]]
  printf '{"names":["Main"],"groups":[[%s]],"current":0%s%s}' "$items" "${1:+,\"dwords\":$1}" "${2:+,\"rect\":$2}"
}
expect seed "$(model)"
wine reg delete "$key" /f >/dev/null 2>&1
wine reg delete "$run_key" /v Tovikdock /f >/dev/null 2>&1
cp "$art/seed.expected.reg" "$dir/seed.reg"
check "seed imported" 0 "$(wine reg import "$win\\seed.reg" >/dev/null 2>&1; echo $?)"
check_store seed "seed"
ctl cursor 640 512 >/dev/null

# --- "/tray": the window made but not shown, the icon added, nothing written ------------------------------
wine "$exe" /tray >/dev/null 2>&1 & launcher=$!; pids+=("$launcher")
check "window made" 0 "$(ctl waitwindow 30000; echo $?)"
read -r hwnd pid <<<"$(ctl find)"
sleep 1
check "/tray: no visible window" 0 "$(visible)"
check "/tray: the notification icon added" 1 "$(tray_icon)"
cp "$art/seed.expected.reg" "$art/tray.expected.reg"
check_store tray "/tray start"

# --- A posted NIN_SELECT (version 4: the event in the low word of lParam, the icon's id above) shows it ---
ctl post 15 0 $((NIN_SELECT | 1 << 16)) >/dev/null
check "NIN_SELECT shows it" 1 "$(wait_visible 1)"
sleep 1
window_rect
shot selected
check_skin selected 2B5797 FFFFFF "the light skin"
cp "$art/seed.expected.reg" "$art/selected.expected.reg"
check_store selected "showing"

# --- Ctrl+Alt+L (SendInput) hides it: the settings written, the notice flag set --------------------------
rect="[$left,$top,$right,$bottom]"
defaults='{"AlwaysOnTop":0,"HideAfterLaunch":0,"ShowWithStartMenu":0,"TrayNoticeShown":1,"HotKey":196684,"HotCorner":1,"ThemeMode":0}'
ctl type +$VK_CONTROL +$VK_MENU 0x4C >/dev/null
check "Ctrl+Alt+L hides it" 0 "$(wait_visible 0)"
expect hidden "$(model "$defaults" "$rect")"
check_store hidden "hiding"

# --- The cursor resting in the top-left 2 x 2 corner shows it ---------------------------------------------
ctl cursor 1 1 >/dev/null
check "the hot corner shows it" 1 "$(wait_visible 1)"
ctl cursor 640 512 >/dev/null
cp "$art/hidden.expected.reg" "$art/corner.expected.reg"
check_store corner "showing by the corner"

# --- F5: always on top, Ctrl+Alt+F9 (F9 typed alone), the bottom-right corner, the dark theme, OK ---------
ctl keys $VK_F5 >/dev/null
check "F5 opens the settings" "Settings" "$(ctl box 10000 | cut -d' ' -f1)"
ctl focus $IDC_TOPMOST && ctl type $VK_SPACE
ctl focus $IDC_HOTKEY && ctl type $VK_F9
ctl focus $IDC_CORNER && ctl type $VK_END
ctl focus $IDC_THEME && ctl type $VK_END
ctl type $VK_RETURN
# The dark skin is loaded once the command that opened the dialog has returned.
check "the dark skin's alpha" 250 "$(wait_for 250 alpha)"
check "the dialog closed" 1 "$(ctl box 0 >/dev/null; echo $?)"
chosen='{"AlwaysOnTop":1,"HideAfterLaunch":0,"ShowWithStartMenu":0,"TrayNoticeShown":1,"HotKey":196728,"HotCorner":4,"ThemeMode":2}'
expect settings "$(model "$chosen" "$rect")"
check_store settings "the settings"
check "only the four chosen values changed" '"AlwaysOnTop" "HotCorner" "HotKey" "ThemeMode"' "$(changed_values corner settings)"
check "no Run value (autostart unchanged)" 1 "$(wine reg query "$run_key" /v Tovikdock >/dev/null 2>&1; echo $?)"
window_rect
check "top-most" 8 "$((exstyle & 8))"
sleep 0.5
shot settings
check_skin settings 2A2D33 202020 "the dark skin"

# --- The new hot key hides and shows it; the old one is gone ---------------------------------------------
ctl type +$VK_CONTROL +$VK_MENU $VK_F9 >/dev/null
check "Ctrl+Alt+F9 hides it" 0 "$(wait_visible 0)"
cp "$art/settings.expected.reg" "$art/hotkey-hidden.expected.reg"
check_store hotkey-hidden "hiding again writes the same values"
ctl type +$VK_CONTROL +$VK_MENU $VK_F9 >/dev/null
check "Ctrl+Alt+F9 shows it" 1 "$(wait_visible 1)"
ctl type +$VK_CONTROL +$VK_MENU 0x4C >/dev/null
sleep 1
check "Ctrl+Alt+L no longer hides it" 1 "$(visible)"
window_rect
check "still top-most" 8 "$((exstyle & 8))"

# --- Exit from the title-bar menu (its last entry): exit code 0 and the rectangle written ---------------
wine reg delete "$key" /v MainWindowRect /f >/dev/null 2>&1
ctl waitexit "$pid" 30000 > "$dir/exit.txt" &
waiter=$!
ctl click $((right - 72 + 18)) $((top + 18)) >/dev/null
menu=$(ctl menu 5000 $VK_UP $VK_RETURN)
wait "$waiter"
check "the launcher process's exit code" 0 "$(cat "$dir/exit.txt")"
wait "$launcher"; check "wine's exit code" 0 "$?"
expect exited "$(model "$chosen" "[$left,$top,$right,$bottom]")"
check_store exited "Exit"
check "the notification icon removed" 0 "$(tray_icon "0x$hwnd")"
# Known Wine gap: a menu of another process cannot be read (Wine keeps menus in their process).
check "the title-bar menu read from another process (Wine gap)" "?" "$menu"

finish
