#!/usr/bin/env bash
# tools/copy-prefix.sh <from> <to>
# Copies a Wine prefix into the new folder <to>, as a prefix another wineserver can use. Wine's
# own programs and tables (about 650 of a prefix's 700 MB) are hard links: nothing writes them
# while the prefix matches the installed Wine (tools/wine-session.sh remakes a prefix whose
# Wine version changed). Everything else (registry, user folders, test leftovers) is copied.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <from> <to>" >&2; exit 2; }
wine_files=( -type f -path './drive_c/windows/system32/*' \(
  -name '*.dll' -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' -o -name '*.ocx' -o
  -name '*.tlb' -o -name '*.nls' -o -name '*.acm' -o -name '*.cpl' -o -name '*.ds' \) )
mkdir "$2"
to=$(cd "$2" && pwd)
(cd "$1" && find . ! \( "${wine_files[@]}" \) -print0 | tar --null --no-recursion -T - -cf -) |
  tar -C "$to" -xf -
(cd "$1" && find . "${wine_files[@]}" -exec cp -l --parents -t "$to" {} +)
