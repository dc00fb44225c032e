#!/usr/bin/env bash
# Runs a Windows program under Wine with the test settings. CMake uses it as the emulator of
# the cross-build, so ctest runs every test executable through it. It expects the session that
# tools/wine-session.sh sets up (WINEPREFIX, DISPLAY, a running wineserver).
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: no WINEPREFIX; run inside tools/wine-session.sh (tools/test.sh does)" >&2
  exit 99
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export GTEST_COLOR=no
export LANG=C.UTF-8
exec wine "$@"
