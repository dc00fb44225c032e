# Shared by the demos that compare the launcher's key with an expected store after each step
# (sourced with $here, $ctl, $art and $name set): the artifacts folder emptied, the demo's folder
# ($dir, $win in Windows form) and the key ($key), the counted checks of steps.sh, and these
# helpers.
export WINEDEBUG=-all
mkdir -p "$art"
rm -f "$art"/*.reg "$art"/*.png "$art"/*.json
dir=$WINEPREFIX/drive_c/$name
win='C:\'$name
key='HKCU\Software\Tovikdock'
source "$here/steps.sh"
command -v python3 >/dev/null || { echo "python3 is missing"; exit 1; }
shot_py="python3 $here/demo_shot.py"
reg_py="python3 $here/demo_reg.py"

ctl() { wine "$ctl" "$@" 2>/dev/null | tr -d '\r'; }
export_key() { # export_key <step>: the launcher's key as Wine exports it, kept as the step's artifact
  rm -f "$dir/export.reg"
  wine reg export "$key" "$win\\export.reg" /y >/dev/null 2>&1 || { : > "$art/$1.reg"; return; }
  cp "$dir/export.reg" "$art/$1.reg"
}
# The expected store of a step from its model (JSON), written as .reg text.
expect() { # expect <step> <model json>
  printf '%s' "$2" > "$art/$1.json"
  $reg_py write "$art/$1.expected.reg" "$art/$1.json"
}
# The exported values that hold the groups (or those that the pattern names), each as bytes.
group_values() { $reg_py values "$1" | grep -E "^\"(${2:-GroupNames|Group[0-9]+|CurrentGroup})\" "; }
check_groups() { # check_groups <step> <what> [value pattern]
  export_key "$1"
  check "$2: the stored groups, byte for byte" "$(group_values "$art/$1.expected.reg" "${3:-}")" \
    "$(group_values "$art/$1.reg" "${3:-}")"
}
# The launcher's window rectangle on the screen ($left $top $right $bottom).
window_rect() { read -r _ vis _ ico _ left top right bottom _ <<<"$(ctl info)"; }
# Cells of the default skin at 96 DPI: the list below the 36-pixel title bar, cells of 100 x 94,
# six columns; the screen point of a cell's icon.
cell_x() { echo $((left + ($1 % 6) * 100 + 50)); }
cell_y() { echo $((top + 36 + ($1 / 6) * 94 + 30)); }
