#!/usr/bin/env bash
# Editing the items of the launcher under Wine with real input: the registry seeded with
# "wine reg import", two files dragged in from another program, an item started (the recording program
# writes its command line and folder), one renamed in place (F2, typed keys, Enter), a block of
# two dragged to a new place (SendInput), one removed (Delete), the second group deleted from its
# tab's menu, then five undos (Ctrl+Z). After every step "wine reg export" of the key is compared
# value by value, byte for byte, with the expected store; the screenshot after the drag shows
# the selected fill and frame at the moved block's cells. Run by ctest inside
# tools/wine-session.sh (WINEPREFIX and DISPLAY set).
#   demo_editing.sh <Tovikdock.exe> <skin.zip> <launchctl.exe> <argrecorder.exe> <dragsource.exe>
#                   <artifacts folder>
set -uo pipefail
exe=$1; skinzip=$2; ctl=$3; recorder=$4; source_exe=$5; art=$6
here=$(cd "$(dirname "$0")" && pwd)
name=tovik_edit_$$
source "$here/demo_store.sh"

VK_SHIFT=0x10; VK_CONTROL=0x11; VK_RETURN=0x0D; VK_UP=0x26; VK_RIGHT=0x27; VK_DELETE=0x2E; VK_F2=0x71

# --- The seed: a recording program with arguments and a folder, four text files; a second group ------
mkdir -p "$dir/items" "$dir/work" "$dir/rec"
cp "$exe" "$dir/Tovikdock.exe"; exe=$dir/Tovikdock.exe
cp "$skinzip" "$dir/skin.zip"
cp "$recorder" "$dir/rec/argrecorder.exe"
for f in a b c d e; do echo "$f" > "$dir/items/$f.txt"; done
item() { printf '["%s","%s","%s","%s"]' "$(sed 's/\\/\\\\/g' <<<"$1")" "$2" "$3" "$(sed 's/\\/\\\\/g' <<<"$4")"; }
rec=$(item "$win\\rec\\argrecorder.exe" "Recorder" '\"one two\" three' "$win\\work")
A=$(item "$win\\items\\a.txt" "" "" ""); B=$(item "$win\\items\\b.txt" "" "" "")
C=$(item "$win\\items\\c.txt" "" "" ""); D=$(item "$win\\items\\d.txt" "" "" "")
E=$(item "$win\\items\\e.txt" "" "" "")
A_renamed=$(item "$win\\items\\a.txt" "demo" "" "")
model() { printf '{"names":["Main","Spare"],"groups":[[%s],[%s]],"current":0}' "$1" "$E"; }
expect seed "$(model "$rec,$A,$B,$C,$D")"
wine reg delete "$key" /f >/dev/null 2>&1
cp "$art/seed.expected.reg" "$dir/seed.reg"
check "seed imported" 0 "$(wine reg import "$win\\seed.reg" >/dev/null 2>&1; echo $?)"
check_groups seed "seed"

# --- Start: nothing written -------------------------------------------------------------------------------
wine "$exe" >/dev/null 2>&1 & launcher=$!; pids+=("$launcher")
check "window shown" 0 "$(ctl waitwindow 30000 visible; echo $?)"
sleep 3
cp "$art/seed.expected.reg" "$art/start.expected.reg"
check_groups start "start"
window_rect

# --- The recorder started with Enter: its command line and folder as stored; nothing written --------------
ctl click "$(cell_x 0)" "$(cell_y 0)" >/dev/null
sleep 0.5
ctl keys $VK_RETURN >/dev/null
for _ in $(seq 1 50); do [ -f "$dir/rec/args.txt" ] && break; sleep 0.2; done
check "the recorder's command line and folder" "\"$win\\rec\\argrecorder.exe\" \"one two\" three|$win\\work" \
  "$(iconv -f UTF-16LE -t UTF-8 "$dir/rec/args.txt" 2>/dev/null | sed 's/^\xef\xbb\xbf//' | tr -d '\r' | paste -sd'|')"
cp "$art/seed.expected.reg" "$art/started.expected.reg"
check_groups started "starting an item"

# --- Two files dragged from another program onto the list's free space: dragsource.exe, a process
# of its own, shows a window beside the launcher's and runs DoDragDrop of a file list (CF_HDROP)
# once pressed; the drag is carried by real input (press on it, moves, release over cell 9). The
# source learns the copy effect, and both files are added in their order. --------------------------
echo f > "$dir/items/f.txt"; echo g > "$dir/items/g.txt"
F=$(item "$win\\items\\f.txt" "" "" ""); G=$(item "$win\\items\\g.txt" "" "" "")
rm -f "$dir/drag.txt" "$dir/drag.txt.pressed"
src_x=$((right + 40)); src_y=$((top + 100))
wine "$source_exe" "$src_x" "$src_y" "$win\\drag.txt" "$win\\items\\f.txt" "$win\\items\\g.txt" >/dev/null 2>&1 &
source_pid=$!; pids+=("$source_pid")
for _ in $(seq 1 50); do [ "$(ctl pixel $((src_x + 50)) $((src_y + 50)))" = 808080 ] && break; sleep 0.2; done
ctl drag $((src_x + 50)) $((src_y + 50)) "$(cell_x 9)" "$(cell_y 9)" >/dev/null
for _ in $(seq 1 50); do [ -s "$dir/drag.txt" ] && break; sleep 0.2; done
for _ in $(seq 1 50); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.2; done
kill "$source_pid" 2>/dev/null
check "the source pressed" yes "$([ -f "$dir/drag.txt.pressed" ] && echo yes)"
check "the source's DoDragDrop: dropped (DRAGDROP_S_DROP), effect copy" "40100 1" "$(tr -d '\r' < "$dir/drag.txt" 2>/dev/null)"
sleep 1
expect dropped "$(model "$rec,$A,$B,$C,$D,$F,$G")"
check_groups dropped "drop"

# --- The second item renamed in place: F2, "demo", Enter --------------------------------------------------
ctl click "$(cell_x 1)" "$(cell_y 1)" >/dev/null
sleep 0.5
ctl keys $VK_F2 >/dev/null
sleep 1
ctl keys 0x44 0x45 0x4D 0x4F $VK_RETURN >/dev/null
sleep 1
expect renamed "$(model "$rec,$A_renamed,$B,$C,$D,$F,$G")"
check_groups renamed "rename"

# --- Items 1 and 2 selected (click, Shift+Right) and dragged onto the fifth cell --------------------------
ctl keys +$VK_SHIFT $VK_RIGHT >/dev/null
sleep 0.5
ctl drag "$(cell_x 1)" "$(cell_y 1)" "$(cell_x 4)" "$(cell_y 4)" >/dev/null
sleep 1.5
expect dragged "$(model "$rec,$C,$D,$A_renamed,$B,$F,$G")"
check_groups dragged "drag"
shot() { ctl shot "$art/$1.png" || fail "screenshot $1"; }
# The selected highlight of a cell (window coordinates): the frame's top edge and the fill
# inside it, each counted across the cell's inner width.
highlight() { # highlight <png> <index> <rgb> <row offset>
  local x=$(( ($2 % 6) * 100 )) y=$(( 36 + ($2 / 6) * 94 ))
  $shot_py count "$art/$1.png" "$3" 2 $((x + 10)) $((y + $4)) $((x + 90)) $((y + $4 + 1)) | cut -d' ' -f2
}
shot dragged
for i in 3 4; do
  check "moved cell $i: the selected frame (COLORREF 0xFFD199)" 80 "$(highlight dragged $i 99D1FF 5)"
  check "moved cell $i: the selected fill (COLORREF 0xFFE8CC)" 80 "$(highlight dragged $i CCE8FF 8)"
done
for i in 0 1 2; do
  check "cell $i: no selected fill" 0 "$(highlight dragged $i CCE8FF 8)"
done

# --- The recorder removed with Delete (one item: no question) --------------------------------------------
ctl click "$(cell_x 0)" "$(cell_y 0)" >/dev/null
sleep 0.5
ctl keys $VK_DELETE >/dev/null
sleep 1
expect removed "$(model "$C,$D,$A_renamed,$B,$F,$G")"
check_groups removed "remove"

# --- The second group deleted through its tab's menu: a right click on the "Spare" tab, then Up
# (the last entry, "Delete group") and Enter; "Group1" goes from the store ---------------------------------
shot removed
read -r _ _ _ _ tab1 tab2 _ <<<"$($shot_py tabs "$art/removed.png" 8 36)"
ctl rclick $((left + tab2)) $((top + 20)) >/dev/null
menu=$(ctl menu 5000 $VK_UP $VK_RETURN)
sleep 1
expect deleted '{"names":["Main"],"groups":[['"$C,$D,$A_renamed,$B,$F,$G"']],"current":0}'
check_groups deleted "delete group"
check "no value behind the last group" "" "$($reg_py values "$art/deleted.reg" | grep -o '^"Group1"')"
# Known Wine gap: a menu of another process cannot be read (Wine keeps menus in their process).
check "the tab menu read from another process (Wine gap)" "?" "$menu"

# --- Five undos, each giving back the store before its step: the group with its items, the removed
# item, the drag, the rename, the drop ----------------------------------------------------------------------------
for step in "undo1 removed" "undo2 dragged" "undo3 renamed" "undo4 dropped" "undo5 seed"; do
  set -- $step
  ctl keys +$VK_CONTROL 0x5A >/dev/null
  sleep 1
  cp "$art/$2.expected.reg" "$art/$1.expected.reg"
  check_groups "$1" "$1 gives back $2"
done

ctl close
wait "$launcher"; check "exit code" 0 "$?"
finish
