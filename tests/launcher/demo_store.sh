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
