#!/usr/bin/env bash
# Sets up the machine and builds the programs (Release) into build-release/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup-machine.sh"
"$here/build.sh" Release
