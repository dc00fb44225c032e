#!/usr/bin/env bash
# Installs, on Debian 12 as root, the packages that building and testing need, when missing.
set -euo pipefail
PKGS=(cmake ninja-build nasm dpkg-dev ca-certificates
      gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
      wine wine64 xvfb x11-apps)
PKGS+=(fonts-dejavu-core)   # DejaVu Sans and DejaVu Sans Mono: faces the skin text tests draw with
PKGS+=(meson pkg-config)    # dav1d's build, for the AVIF codec module
PKGS+=(libavif-bin)         # avifenc and avifdec: the AVIF tests make and check their fixtures
PKGS+=(imagemagick)   # /usr/bin/convert: the PSD tests' and benchmark's reference decoder
PKGS+=(python3-psd-tools)   # the layered PSD benchmark's reference compositor
# Reference codecs the image tests make fixtures with and compare against (native programs).
PKGS+=(libjxr-tools webp librsvg2-bin)
PKGS+=(7zip)                # 7zz: the archive extraction tests make their 7z archives
PKGS+=(ccache)              # the compiler cache tools/build.sh uses when present
PKGS+=(xdotool)             # the display's own pointer and keys for the tests (XTEST)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "setup-machine: as root, install: ${missing[*]}" >&2; exit 1; }
  echo "[setup] installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
