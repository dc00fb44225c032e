#!/usr/bin/env bash
# The launcher with three groups of twenty items under Wine: the registry seeded with
# "wine reg import", "wine reg export" after each step, screenshots read for the tabs and the
# items, a tab switched by a real click (SendInput), the window hidden and shown again after a
# target was deleted. Run by ctest inside tools/wine-session.sh (WINEPREFIX and DISPLAY set).
#   demo_groups.sh <Tovikdock.exe> <skin.zip> <launchctl.exe> <artifacts folder>
set -uo pipefail
exe=$1; skinzip=$2; ctl=$3; art=$4
here=$(cd "$(dirname "$0")" && pwd)
shot_py="python3 $here/demo_shot.py"
export WINEDEBUG=-all
mkdir -p "$art"
rm -f "$art"/*.reg "$art"/*.png
name=tovik_demo_$$
dir=$WINEPREFIX/drive_c/$name
win='C:\'$name
key='HKCU\Software\Tovikdock'
source "$(dirname "$0")/steps.sh"
command -v python3 >/dev/null || { echo "python3 is missing"; exit 1; }

ctl() { wine "$ctl" "$@" 2>/dev/null | tr -d '\r'; }
# The export of the launcher's key as Wine writes it (UTF-16), kept as the step's artifact.
export_key() { # export_key <step>
  rm -f "$dir/export.reg"
  wine reg export "$key" "$win\\export.reg" /y >/dev/null 2>&1 || { : > "$art/$1.reg"; return; }
  cp "$dir/export.reg" "$art/$1.reg"
}
# The export's lines as UTF-8 text.
lines() { iconv -f UTF-16 -t UTF-8 "$art/$1.reg" | tr -d '\r'; }
# The exported value names whose lines differ between two steps.
changed_values() { # changed_values <step> <step>
  diff <(lines "$1" | awk '/^"/{n=$0; sub(/=.*/, "", n)} NF{print n " " $0}') \
       <(lines "$2" | awk '/^"/{n=$0; sub(/=.*/, "", n)} NF{print n " " $0}') |
    grep '^[<>]' | cut -c3- | cut -d' ' -f1 | sort -u | tr '\n' ' ' | sed 's/ $//'
}
value_of() { lines "$1" | grep -m1 "^\"$2\"=" | cut -d= -f2-; }
shot() { # shot <step>: the window's picture
  ctl shot "$art/$1.png" || fail "screenshot $1"
}
window_rect() { read -r _ vis _ ico _ left top right bottom _ <<<"$(ctl info)"; }
# The item grid of the default skin at 96 DPI: the list fills the window below the 36-pixel
# title bar; cells of 100 x 94, six columns in the 640-pixel window, 32-pixel icons; item text
# 0x1A1A1A, a missing item's 0x969696.
cells() { $shot_py cells "$art/$1.png" 0 36 6 20 100 94 32 1A1A1A 969696; }
# The indices of the missing items of group g ($1), with the extra ones given.
expected_missing() { # expected_missing <group> [index...]
  { for i in $(seq 0 19); do [ $(((i + $1) % 5)) -eq 4 ] && echo "$i"; done; shift; printf '%s\n' "$@"; } |
    grep . | sort -n | tr '\n' ' ' | sed 's/ $//'
}
# Checks a screenshot's items: every icon square inked, the names of the missing items (and
# only those) grey.
check_items() { # check_items <step> <what> <expected missing>
  local out; out=$(cells "$1")
  check "$2: an icon in every cell" 20 "$(awk '$2 > 0' <<<"$out" | wc -l)"
  check "$2: grey names" "$3" "$(awk '$3 == 0 && $4 > 0 {print $1}' <<<"$out" | tr '\n' ' ' | sed 's/ $//')"
  check "$2: dark names" $((20 - $(wc -w <<<"$3"))) "$(awk '$3 > 0 && $4 == 0' <<<"$out" | wc -l)"
}

# --- The items: per group 20 targets of five kinds, the kinds shifted by the group, so that each
# group has its four missing targets elsewhere ---------------------------------------------------------
mkdir -p "$dir/items"
cp "$exe" "$dir/Tovikdock.exe"
cp "$skinzip" "$dir/skin.zip"
exe=$dir/Tovikdock.exe
names=(Tools Games Office)
declare -a targets
for g in 0 1 2; do
  for i in $(seq 0 19); do
    base="g${g}_$(printf %02d "$i")"
    case $(((i + g) % 5)) in
      0) ln "$ctl" "$dir/items/$base.exe" 2>/dev/null || cp "$ctl" "$dir/items/$base.exe"; t="$base.exe" ;;
      1) echo text > "$dir/items/$base.txt"; t="$base.txt" ;;
      2) mkdir -p "$dir/items/$base"; t="$base" ;;
      3) echo "[a]" > "$dir/items/$base.ini"; t="$base.ini" ;;
      4) if [ $((i % 2)) -eq 0 ]; then t="gone_$base.exe"; else t="gone_$base"; fi ;;
    esac
    targets[$((g * 20 + i))]="$win\\items\\$t"
  done
done

# --- The seed: REG_MULTI_SZ values in the current item format (target, name, arguments, folder
# joined by U+001F), written as a .reg file and imported ----------------------------------------------
python3 - "$dir/seed.reg" "${names[@]}" "${targets[@]}" <<'EOF'
import sys
out, names, targets = sys.argv[1], sys.argv[2:5], sys.argv[5:]
def multi(strings):
    data = ("\0".join(strings) + "\0\0").encode("utf-16-le")
    return "hex(7):" + ",".join("%02x" % b for b in data)
lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Software\\Tovikdock]"]
lines.append('"GroupNames"=' + multi(names))
for g in range(3):
    items = []
    for i in range(20):
        name = "Notes %d" % g if i == 1 else ""
        items.append("\x1f".join([targets[g * 20 + i], name, "", ""]))
    lines.append('"Group%d"=' % g + multi(items))
lines.append('"CurrentGroup"=dword:00000000')
open(out, "w", encoding="utf-16", newline="\r\n").write("\n".join(lines) + "\n\n")
EOF
wine reg delete "$key" /f >/dev/null 2>&1
check "seed imported" 0 "$(wine reg import "$win\\seed.reg" >/dev/null 2>&1; echo $?)"
export_key seed
check "seed has three groups" 3 "$(lines seed | grep -c '^"Group[0-9]"=')"

# --- Start: nothing written; the tabs and the first group shown ---------------------------------------
wine "$exe" >/dev/null 2>&1 & launcher=$!; pids+=("$launcher")
check "window shown" 0 "$(ctl waitwindow 30000 visible; echo $?)"
sleep 3
export_key start
check "starting writes nothing (export equals the seed byte for byte)" same \
  "$(cmp -s "$art/seed.reg" "$art/start.reg" && echo same || echo differs)"
shot start
read -r _ sl sr _ c1 c2 c3 c4 _ il ir <<<"$($shot_py tabs "$art/start.png" 8 36)"
check "three tabs and the add area" 1 "$([ -n "${c4:-}" ] && [ "$c4" -gt "$c3" ] && echo 1 || echo 0)"
check "the indicator is under the first tab" 1 "$(( ${il:-0} > 0 && (il + ir) / 2 >= c1 - 3 && (il + ir) / 2 <= c1 + 3 ))"
check_items start "first group" "$(expected_missing 0)"

# --- A click on the second tab (SendInput) switches the group: only "CurrentGroup" changes ------------
window_rect
ctl click $((left + c2)) $((top + 20)) >/dev/null
sleep 2
export_key switched
check "only CurrentGroup changed" '"CurrentGroup"' "$(changed_values seed switched)"
check "CurrentGroup" "dword:00000001" "$(value_of switched CurrentGroup)"
shot switched
read -r _ _ _ _ d1 d2 d3 d4 _ jl jr <<<"$($shot_py tabs "$art/switched.png" 8 36)"
check "the indicator moved under the second tab" 1 "$(( ${jl:-0} > 0 && (jl + jr) / 2 >= d2 - 3 && (jl + jr) / 2 <= d2 + 3 ))"
check_items switched "second group" "$(expected_missing 1)"

# --- Hidden with CMD_HIDE (settings written), a target deleted, shown again ---------------------------
window_rect
ctl click $((right - 36 + 18)) $((top + 18)) >/dev/null
sleep 1
check "CMD_HIDE hides" "visible 0" "$(ctl info | cut -d' ' -f1-2)"
export_key hidden
check "hiding writes the settings" 1 "$(lines hidden | grep -c '^"MainWindowRect"=')"
check "hiding leaves the groups" "" "$(changed_values switched hidden | tr ' ' '\n' | grep '^"Group' | tr '\n' ' ')"
rm -f "$dir/items/g1_00.txt"   # the second group's first item
ctl send 1 >/dev/null   # WM_LAUNCHER_SHOW
check "shown again" "visible 1" "$(ctl info | cut -d' ' -f1-2)"
sleep 2
shot shown
check_items shown "after the deletion" "$(expected_missing 1 0)"
export_key shown
check "showing writes nothing" "" "$(changed_values hidden shown)"

ctl close
wait "$launcher"; check "exit code" 0 "$?"
finish
