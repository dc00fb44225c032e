#!/usr/bin/env bash
# The menu keys on the launcher's real window under Wine, typed as real input (SendInput):
# Shift+F10 and the context-menu key open the empty area's menu while no item has the focus and
# the item's menu once one has it. Each menu's entry is chosen with the keys and its effect read
# from the store ("wine reg export", value by value, byte for byte). After a menu opened with
# Shift+F10 and closed with Esc, a right click still opens a menu: F10 did not leave the window
# in its menu mode. Run by ctest inside tools/wine-session.sh (WINEPREFIX and DISPLAY set).
#   demo_menukeys.sh <Tovikdock.exe> <skin.zip> <launchctl.exe> <artifacts folder>
set -uo pipefail
exe=$1; skinzip=$2; ctl=$3; art=$4
here=$(cd "$(dirname "$0")" && pwd)
name=tovik_menukeys_$$
source "$here/demo_store.sh"

# A pop-up menu shown within five seconds, then the keys typed into it: "<entries> <exit code>"
# (the entries read "?" from another process under Wine; no menu: " 1").
menu() { echo "$(ctl menu 5000 "$@") $?"; }
VK_SHIFT=0x10; VK_CONTROL=0x11; VK_RETURN=0x0D; VK_ESCAPE=0x1B; VK_UP=0x26; VK_APPS=0x5D; VK_F10=0x79

# --- The seed: three text files in one group --------------------------------------------------------------
mkdir -p "$dir/items"
cp "$exe" "$dir/Tovikdock.exe"; exe=$dir/Tovikdock.exe
cp "$skinzip" "$dir/skin.zip"
for f in a b c; do echo "$f" > "$dir/items/$f.txt"; done
item() { printf '["%s","","",""]' "$(sed 's/\\/\\\\/g' <<<"$1")"; }
A=$(item "$win\\items\\a.txt"); B=$(item "$win\\items\\b.txt"); C=$(item "$win\\items\\c.txt")
expect seed '{"names":["Main"],"groups":[['"$A,$B,$C"']],"current":0}'
wine reg delete "$key" /f >/dev/null 2>&1
cp "$art/seed.expected.reg" "$dir/seed.reg"
check "seed imported" 0 "$(wine reg import "$win\\seed.reg" >/dev/null 2>&1; echo $?)"

wine "$exe" >/dev/null 2>&1 & launcher=$!; pids+=("$launcher")
check "window shown" 0 "$(ctl waitwindow 30000 visible; echo $?)"
sleep 3
window_rect

# --- The context-menu key with no item focused: a menu (closed with Esc) ----------------------------------
ctl keys $VK_APPS >/dev/null
check "the context-menu key without a focused item: a menu" "? 0" "$(menu $VK_ESCAPE)"
sleep 0.5

# --- Shift+F10 with no item focused: the empty area's menu; its last entry, "New group", adds a group
# and starts its rename (Enter keeps the name) ------------------------------------------------------------
ctl keys +$VK_SHIFT $VK_F10 >/dev/null
check "Shift+F10 without a focused item: a menu" "? 0" "$(menu $VK_UP $VK_RETURN)"
sleep 1
ctl keys $VK_RETURN >/dev/null
sleep 1
expect grouped '{"names":["Main","New group"],"groups":[['"$A,$B,$C"'],[]],"current":1}'
# (The new group's items are not compared: the store writes an empty list with its own terminators.)
check_groups grouped "new group from the empty area's menu" 'GroupNames|Group0|CurrentGroup'
ctl keys +$VK_CONTROL 0x5A >/dev/null
sleep 1
cp "$art/seed.expected.reg" "$art/undone.expected.reg"
check_groups undone "undo"

# --- The second item clicked, then Shift+F10: its menu; the last entry, "Remove", removes it ------------
ctl click "$(cell_x 1)" "$(cell_y 1)" >/dev/null
sleep 0.5
ctl keys +$VK_SHIFT $VK_F10 >/dev/null
check "Shift+F10 on a focused item: a menu" "? 0" "$(menu $VK_UP $VK_RETURN)"
sleep 1
expect removed '{"names":["Main"],"groups":[['"$A,$C"']],"current":0}'
check_groups removed "remove from the item's menu"

# --- A Shift+F10 menu closed with Esc, then a right click on an item: its menu opens ------------------------
ctl click "$(cell_x 0)" "$(cell_y 0)" >/dev/null
sleep 0.5
ctl keys +$VK_SHIFT $VK_F10 >/dev/null
check "Shift+F10 again: a menu" "? 0" "$(menu $VK_ESCAPE)"
sleep 0.5
ctl rclick "$(cell_x 1)" "$(cell_y 1)" >/dev/null
check "a right click after it: a menu" "? 0" "$(menu $VK_ESCAPE)"
sleep 0.5
cp "$art/removed.expected.reg" "$art/after.expected.reg"
check_groups after "nothing chosen"

ctl close
wait "$launcher"; check "exit code" 0 "$?"
finish
