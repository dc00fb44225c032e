# Shared by the launcher's scripted runs under Wine (sourced): counted checks, and the clean-up
# of the launchers they started ($pids), the launcher's registry key and their folder ($dir).
failures=0
pids=()

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check <what> <expected> <actual>
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
cleanup() {
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill -9 "$p" 2>/dev/null; done
  wine reg delete 'HKCU\Software\Tovikdock' /f >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT
# The summary line and the script's exit code.
finish() {
  echo "$failures failure(s)"
  [ "$failures" -eq 0 ]
}
# The system's python3 when there is one: a version manager's shim found first on PATH has been
# seen to take seconds for each start on a loaded machine, and the demos start it often.
if [ -x /usr/bin/python3 ]; then python3() { /usr/bin/python3 "$@"; }; fi
