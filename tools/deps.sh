#!/usr/bin/env bash
# Builds the third-party libraries as static x86_64 Windows libraries from Debian source packages,
# with Debian's patches applied, into a prefix cached outside the clone.
#
#   tools/deps.sh            prints the prefix's path as the last line of standard output
#
# The cache lives in $TOVIK_DEPS_CACHE (default ~/.cache/tovikdock/win64-deps). A prefix is keyed
# by this recipe, the toolchain file, the compiler and build-tool versions and the source versions
# used; a second run with the same key does nothing and needs no network. Downloads are kept in
# the cache's dl/ folder so that a rebuild can run offline. The machine's own apt lists are never
# touched: sources come through a private deb-src list derived from the machine's apt sources.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
TOOLCHAIN=$top/cmake/mingw64-posix.cmake
ROOT=${TOVIK_DEPS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/tovikdock/win64-deps}
JOBS=${JOBS:-$(nproc)}
T=x86_64-w64-mingw32

# Debian source packages, in build order (zlib first: libpng links it). 7zip gives the LZMA SDK's
# C decoder (its C/ folder; Debian's patches touch only the C++ programs and the makefiles).
PKGS=(zlib libpng1.6 libjpeg-turbo lcms2 googletest 7zip)

log() { printf '[deps] %s\n' "$*" >&2; }
die() { printf '[deps] error: %s\n' "$*" >&2; exit 1; }

mkdir -p "$ROOT/dl"
exec 9>"$ROOT/.lock"
flock 9

# --- the key --------------------------------------------------------------------------------
tool_versions() {
  dpkg-query -W -f='${Package}=${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 cmake nasm 2>/dev/null || true
}
recipe_hash=$( { cat "$0" "$TOOLCHAIN"; tool_versions; } | sha256sum | cut -c1-16)
resolved_file=$ROOT/resolved-$recipe_hash

# --- private apt configuration ----------------------------------------------------------------
A=$ROOT/apt
APTO=(-o "Dir::Etc::SourceList=$A/sources.list" -o "Dir::Etc::SourceParts=$A/sources.list.d"
      -o "Dir::State::Lists=$A/lists" -o "Dir::Cache=$A/cache" -o "APT::Sandbox::User=root"
      -o "Debug::NoLocking=1")

apt_private_update() {
  mkdir -p "$A/sources.list.d" "$A/lists/partial" "$A/cache/archives/partial"
  : > "$A/sources.list"
  rm -f "$A/sources.list.d/"*
  local f n=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" > "$A/sources.list.d/src$n.sources"; n=$((n + 1))
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$A/sources.list"
  fi
  log "apt-get update (private deb-src lists)"
  apt-get "${APTO[@]}" -qq update >&2
}

# Newest first, by Debian's version ordering.
sort_versions_desc() {
  local v out=()
  while read -r v; do
    [ -n "$v" ] || continue
    local i=0 placed=()
    for ((i = 0; i < ${#out[@]}; i++)); do
      if dpkg --compare-versions "$v" gt "${out[i]}"; then
        placed=("${out[@]:0:i}" "$v" "${out[@]:i}"); break
      fi
    done
    [ ${#placed[@]} -gt 0 ] && out=("${placed[@]}") || out+=("$v")
  done
  printf '%s\n' "${out[@]}"
}

dsc_name() { local p=$1 v=${2#*:}; echo "${p}_${v}.dsc"; }

# --- the AVIF codec module's libraries (optional) -----------------------------------------------
# dav1d comes from the machine's own suites (with Debian's security patch). libavif must be 1.x,
# which only the newer suites serve complete, so it is fetched through the private list of trixie
# and sid (apt_newer_update, below): the base libraries never resolve there. When either cannot be had, the
# dependencies are built without them (recorded as "libavif=none") and the build leaves the
# AVIF codec module out.
AVIF_PKGS=(dav1d libavif)
AVIF_MIN_LIBAVIF=1.0
# Prints "dav1d=V" and "libavif=V", or "libavif=none" when either cannot be downloaded.
resolve_avif() {
  local d a=
  d=$(pick_version dav1d APTO)
  if [ -n "$d" ]; then
    { [ -d "$A_NEWER/lists" ] && ls "$A_NEWER/lists/"*Sources* >/dev/null 2>&1; } || apt_newer_update || true
    a=$(pick_version libavif APTO_NEWER "$AVIF_MIN_LIBAVIF")
  fi
  if [ -n "$d" ] && [ -n "$a" ]; then
    echo "dav1d=$d"; echo "libavif=$a"
  else
    log "dav1d or libavif 1.x cannot be downloaded: building without the AVIF codec module"
    echo "libavif=none"
  fi
}
avif_wanted() { ! grep -qx 'libavif=none' "$resolved_file"; }

build_dav1d() {
  local mx=$B/meson-cross.ini
  printf '%s\n' "[binaries]" "c = '$T-gcc-posix'" "cpp = '$T-g++-posix'" "ar = '$T-gcc-ar-posix'" \
    "strip = '$T-strip'" "windres = '$T-windres'" "nasm = 'nasm'" "pkg-config = 'pkg-config'" \
    "[host_machine]" "system = 'windows'" "cpu_family = 'x86_64'" "cpu = 'x86_64'" \
    "endian = 'little'" > "$mx"
  # No exe_wrapper: meson would run Wine in the user's default prefix while it configures.
  { meson setup "$B/dav1d" "$S/dav1d" --cross-file "$mx" --prefix "$P" --libdir lib \
      --buildtype release --default-library static -Denable_tools=false -Denable_tests=false \
      -Denable_examples=false -Denable_docs=false "-Dbitdepths=['8','16']" -Denable_asm=true &&
    ninja -C "$B/dav1d" -j "$JOBS" && ninja -C "$B/dav1d" install; } >"$B/dav1d.log" 2>&1 ||
    { tail -40 "$B/dav1d.log" >&2; die "dav1d failed"; }
}
build_avif() {
  # Only the prefix's pkg-config files: the build machine's dav1d must never be found.
  PKG_CONFIG_LIBDIR=$P/lib/pkgconfig PKG_CONFIG_PATH= cmake_lib avif "$S/libavif" \
    -DBUILD_SHARED_LIBS=OFF -DAVIF_CODEC_DAV1D=SYSTEM -DAVIF_CODEC_AOM=OFF -DAVIF_LIBYUV=OFF \
    -DAVIF_LIBSHARPYUV=OFF -DAVIF_LIBXML2=OFF -DAVIF_JPEG=OFF -DAVIF_ZLIBPNG=OFF \
    -DAVIF_BUILD_APPS=OFF -DAVIF_BUILD_TESTS=OFF
}
build_avif_codecs() { build_dav1d && build_avif; }
# --- end of the AVIF codec module's libraries ---------------------------------------------------

# Prints the newest version of package $1 listed through the apt options in the array named $2
# that is in dl/ or downloads (versions below $3, when given, are passed over); nothing when none.
pick_version() {
  local p=$1 min=${3:-} v
  local -n opts=$2
  while read -r v; do
    [ -n "$v" ] || continue
    if [ -n "$min" ] && dpkg --compare-versions "$v" lt "$min"; then continue; fi
    if [ -f "$ROOT/dl/$(dsc_name "$p" "$v")" ]; then echo "$v"; return; fi
    if grep -qxF "$p=$v" "$ROOT/dl/unavailable" 2>/dev/null; then continue; fi
    log "downloading $p=$v"
    if (cd "$ROOT/dl" && apt-get "${opts[@]}" -qq source --download-only "$p=$v" >&2 2>/dev/null); then
      echo "$v"; return
    fi
    log "  $p=$v is listed but not served; trying an older version"
    echo "$p=$v" >> "$ROOT/dl/unavailable"
  done < <(apt-cache "${opts[@]}" showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort_versions_desc)
}

# Picks, for each package, the newest listed version that is in dl/ or downloads.
resolve() {
  [ -d "$A/lists" ] && ls "$A/lists/"*Sources* >/dev/null 2>&1 || apt_private_update
  : > "$resolved_file.tmp"
  local p got
  for p in "${PKGS[@]}"; do
    got=$(pick_version "$p" APTO)
    [ -n "$got" ] || die "no version of $p could be downloaded"
    echo "$p=$got" >> "$resolved_file.tmp"
  done
  resolve_avif >> "$resolved_file.tmp"
  codec1_resolve >> "$resolved_file.tmp"
  mv "$resolved_file.tmp" "$resolved_file"
}


# --- image codecs I: libwebp, jxrlib, ThorVG (SVG) ----------------------------------------------
# Each comes from a named suite: libwebp from bookworm (with Debian's security patches), jxrlib
# from trixie (bookworm's patches file is not served), and ThorVG 0.15.16 from the copy that
# sid's godot 4.6.3+ds-2 carries in thirdparty/thorvg (sid's own thorvg package is not served
# completely, and godot -3 lacks files). Of godot only that folder is unpacked; the download
# stays in dl/ like every other.
CODEC1_SOURCES=(libwebp/bookworm jxrlib/trixie godot/sid=4.6.3+ds-2)
THORVG_FROM="godot 4.6.3+ds-2"
A_NEWER=$ROOT/apt-newer   # trixie and sid deb-src lists, for the sources named by those suites
APTO_NEWER=(-o "Dir::Etc::SourceList=$A_NEWER/sources.list" -o "Dir::Etc::SourceParts=$A_NEWER/sources.list.d"
            -o "Dir::State::Lists=$A_NEWER/lists" -o "Dir::Cache=$A_NEWER/cache"
            -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1")

apt_newer_update() {
  mkdir -p "$A_NEWER/sources.list.d" "$A_NEWER/lists/partial" "$A_NEWER/cache/archives/partial"
  : > "$A_NEWER/sources.list"
  local uri
  uri=$(sed -nE 's/^URIs:[[:space:]]*(.*\/debian)[[:space:]]*$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
  [ -n "$uri" ] || uri=http://deb.debian.org/debian
  printf 'Types: deb-src\nURIs: %s\nSuites: trixie sid\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" > "$A_NEWER/sources.list.d/newer.sources"
  log "apt-get update (private trixie and sid deb-src lists)"
  apt-get "${APTO_NEWER[@]}" -qq update >&2
}

# Prints package=version for one "package/suite[=version]": the pinned version, else the suite's
# listed versions newest first, the first that is in dl/ or downloads.
codec1_resolve_one() {
  local spec=$1 p suite pin opts v
  p=${spec%%/*}; suite=${spec#*/}; pin=
  case "$suite" in *=*) pin=${suite#*=}; suite=${suite%%=*} ;; esac
  case "$suite" in
    bookworm*) opts=("${APTO[@]}") ;;
    *) [ -d "$A_NEWER/lists" ] && ls "$A_NEWER/lists/"*Sources* >/dev/null 2>&1 || apt_newer_update
       opts=("${APTO_NEWER[@]}") ;;
  esac
  local versions
  if [ -n "$pin" ]; then versions=$pin; else
    versions=$(apt-cache "${opts[@]}" madison "$p" 2>/dev/null |
      awk -F'|' -v s="$suite" '$3 ~ (" " s "/main Sources") { gsub(/ /, "", $2); print $2 }' | sort_versions_desc)
  fi
  while read -r v; do
    [ -n "$v" ] || continue
    if [ -f "$ROOT/dl/$(dsc_name "$p" "$v")" ]; then echo "$p=$v"; return 0; fi
    if grep -qxF "$p=$v" "$ROOT/dl/unavailable" 2>/dev/null; then continue; fi
    log "downloading $p=$v ($suite)"
    if (cd "$ROOT/dl" && apt-get "${opts[@]}" -qq source --download-only "$p=$v" >&2 2>/dev/null); then
      echo "$p=$v"; return 0
    fi
    log "  $p=$v is listed but not served"
    echo "$p=$v" >> "$ROOT/dl/unavailable"
  done <<< "$versions"
  if [ "$p" = godot ]; then
    die "sid no longer serves $THORVG_FROM, whose thirdparty/thorvg is ThorVG 0.15.16, the SVG renderer.
         Put its .dsc, .orig.tar.xz and .debian.tar.xz into $ROOT/dl, or move the SVG renderer to a
         ThorVG source that is served (see README.md, Dependencies)."
  fi
  die "no version of $p could be downloaded from $suite"
}
codec1_resolve() {
  local spec
  for spec in "${CODEC1_SOURCES[@]}"; do codec1_resolve_one "$spec"; done
}

[ -s "$resolved_file" ] || resolve
key=$( { echo "$recipe_hash"; cat "$resolved_file"; } | sha256sum | cut -c1-16)
OUT=$ROOT/$key
P=$OUT/prefix
if [ -f "$OUT/.complete" ]; then
  log "cached: $P"
  echo "$P"
  exit 0
fi

# Every file the build needs must be in dl/ (it may have been cleaned by hand).
while IFS== read -r p v; do
  [ "$v" = none ] && continue
  [ -f "$ROOT/dl/$(dsc_name "$p" "$v")" ] || { rm -f "$resolved_file"; resolve; break; }
done < "$resolved_file"
key=$( { echo "$recipe_hash"; cat "$resolved_file"; } | sha256sum | cut -c1-16)
OUT=$ROOT/$key; P=$OUT/prefix

# --- unpack -----------------------------------------------------------------------------------
log "building into $P"
rm -rf "$OUT"
S=$OUT/src B=$OUT/build
mkdir -p "$S" "$B" "$P"
ver_of() { sed -n "s/^$1=//p" "$resolved_file"; }
unpack() {
  local p=$1 v; v=$(ver_of "$p")
  dpkg-source -q -x --skip-patches "$ROOT/dl/$(dsc_name "$p" "$v")" "$S/$p" >&2 2>/dev/null
  if [ "$p" = libpng1.6 ]; then
    # Debian ships the APNG patch but keeps it commented out of the series.
    sed -i -E 's/^#[[:space:]]*(libpng-[0-9.]+-apng\.patch)/\1/' "$S/$p/debian/patches/series"
    grep -qE '^libpng-[0-9.]+-apng\.patch' "$S/$p/debian/patches/series" || die "libpng: APNG patch not found"
  fi
  if [ -f "$S/$p/debian/patches/series" ]; then
    (cd "$S/$p" && dpkg-source --before-build . >&2)
  fi
}
for p in "${PKGS[@]}"; do unpack "$p"; done
if avif_wanted; then for p in "${AVIF_PKGS[@]}"; do unpack "$p"; done; fi

CM=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$TOOLCHAIN" "-DDEPS_PREFIX=$P" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_INSTALL_PREFIX=$P" -Wno-dev)
cmake_lib() {  # name, source dir, options...
  local n=$1 src=$2; shift 2
  cmake "${CM[@]}" -S "$src" -B "$B/$n" "$@" >"$B/$n.log" 2>&1 &&
    cmake --build "$B/$n" -j "$JOBS" >>"$B/$n.log" 2>&1 &&
    cmake --install "$B/$n" >>"$B/$n.log" 2>&1 || { tail -40 "$B/$n.log" >&2; die "$n failed"; }
}

build_zlib() {
  mkdir -p "$B/zlib"
  (cd "$B/zlib" && CHOST=$T CC=$T-gcc-posix AR=$T-ar RANLIB=$T-ranlib CFLAGS=-O2 \
     "$S/zlib/configure" --static --prefix="$P" && make -j"$JOBS" libz.a && make install) \
     >"$B/zlib.log" 2>&1 || { tail -40 "$B/zlib.log" >&2; die "zlib failed"; }
}
build_png() {
  cmake_lib png "$S/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    "-DZLIB_LIBRARY=$P/lib/libz.a" "-DZLIB_INCLUDE_DIR=$P/include"
}
build_jpeg() {
  cmake_lib jpeg "$S/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
}
build_lcms2() {
  # lcms2 has only autotools, whose configure is slow here; its sources need no configuration
  # on Windows, so they are compiled directly.
  mkdir -p "$B/lcms2"
  (cd "$S/lcms2/src" && ls *.c | xargs -P "$JOBS" -I{} \
     $T-gcc-posix -O2 -DHAVE_GMTIME_S=1 -I../include -c {} -o "$B/lcms2/{}.o") >"$B/lcms2.log" 2>&1 ||
     { tail -40 "$B/lcms2.log" >&2; die "lcms2 failed"; }
  mkdir -p "$P/lib" "$P/include"
  rm -f "$P/lib/liblcms2.a"
  $T-ar rcs "$P/lib/liblcms2.a" "$B/lcms2/"*.o
  cp "$S/lcms2/include/lcms2.h" "$S/lcms2/include/lcms2_plugin.h" "$P/include/"
}
build_lzma() {
  # The SDK's 7z reading and decoding files (its sample's file list without the sample), with PPMd;
  # its optional x64 assembler decoder is MASM syntax and left out.
  local src=$S/7zip/C o=$B/lzma
  local files=(7zAlloc.c 7zArcIn.c 7zBuf.c 7zBuf2.c 7zCrc.c 7zCrcOpt.c 7zDec.c 7zFile.c 7zStream.c
               Alloc.c Bcj2.c Bra.c Bra86.c BraIA64.c CpuArch.c Delta.c Lzma2Dec.c LzmaDec.c
               Ppmd7.c Ppmd7Dec.c)
  mkdir -p "$o"
  (cd "$src" && printf '%s\n' "${files[@]}" | xargs -P "$JOBS" -I{} \
     $T-gcc-posix -O2 -Wall -DZ7_PPMD_SUPPORT -DZ7_EXTRACT_ONLY -c {} -o "$o/{}.o") >"$B/lzma.log" 2>&1 ||
     { tail -40 "$B/lzma.log" >&2; die "the LZMA SDK failed"; }
  mkdir -p "$P/lib" "$P/include/lzma-sdk"
  rm -f "$P/lib/lib7zdec.a"
  $T-ar rcs "$P/lib/lib7zdec.a" "$o/"*.o
  cp "$src/"*.h "$P/include/lzma-sdk/"
}
build_gtest() {
  cmake_lib gtest "$S/googletest" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

t0=$SECONDS
build_zlib; log "zlib done ($((SECONDS - t0)) s)"
builds=(png jpeg lcms2 gtest lzma)
if avif_wanted; then builds+=(avif_codecs); fi
pids=()
for b in "${builds[@]}"; do ( build_$b; log "$b done ($((SECONDS - t0)) s)" ) & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || die "a library failed to build"; done

# --- image codecs I: unpack, build, check --------------------------------------------------
codec1_unpack() {
  local v
  v=$(ver_of libwebp); dpkg-source -q -x "$ROOT/dl/$(dsc_name libwebp "$v")" "$S/libwebp" >&2 2>/dev/null
  # Debian's fix of the Huffman-table heap overflow (CVE-2023-4863) must be in what we build.
  grep -qx 'CVE-2023-4863.patch' "$S/libwebp/debian/patches/series" ||
    die "libwebp $v lacks Debian's CVE-2023-4863 patch"
  v=$(ver_of jxrlib); dpkg-source -q -x "$ROOT/dl/$(dsc_name jxrlib "$v")" "$S/jxrlib" >&2 2>/dev/null
  # MinGW: a static build that installs; the portable (not the MSVC) code path; Win64 is LLP64;
  # Debian's byte-swap helper clashes with the one in MinGW's stdlib.h.
  (cd "$S/jxrlib" &&
   sed -i -e 's/^set(BUILD_SHARED_LIBS ON)/option(BUILD_SHARED_LIBS "shared" ON)/' \
     -e 's/^\(  LIBRARY DESTINATION \${JXRLIB_INSTALL_LIB_DIR} COMPONENT Libraries\)$/\1\n  ARCHIVE DESTINATION ${JXRLIB_INSTALL_LIB_DIR} COMPONENT Libraries/' CMakeLists.txt &&
   sed -i 's/^#if __LP64__$/#if defined(__LP64__) || defined(_WIN64)/' image/sys/ansi.h &&
   sed -i 's/\b_byteswap_ulong\b/jxr_byteswap_ulong/g' image/sys/strcodec.c image/decode/segdec.c) ||
    die "jxrlib: the MinGW changes did not apply"
  v=$(ver_of godot)
  mkdir -p "$S/godot"
  tar -xJf "$ROOT/dl/godot_${v%-*}.orig.tar.xz" -C "$S/godot" --wildcards '*/thirdparty/thorvg/*' ||
    die "godot $v: thirdparty/thorvg could not be extracted"
  mv "$S/godot/"*/thirdparty/thorvg "$S/thorvg"
  rm -rf "$S/godot"
  [ -f "$S/thorvg/inc/thorvg.h" ] || die "godot $v carries no thirdparty/thorvg/inc/thorvg.h"
}
build_webp() {
  cmake_lib webp "$S/libwebp" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON \
    -DWEBP_BUILD_{ANIM_UTILS,CWEBP,DWEBP,GIF2WEBP,IMG2WEBP,VWEBP,WEBPINFO,WEBPMUX,EXTRAS}=OFF
}
build_jxr() {
  cmake_lib jxr "$S/jxrlib" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-UWIN32
}
build_thorvg() {
  # The copy has no build system: the SVG loader, the raw loader and the software engine, without
  # threads, with a config.h of our own.
  local src=$S/thorvg o=$B/thorvg
  mkdir -p "$o/inc"
  printf '%s\n' '#ifndef THORVG_CONFIG_H' '#define THORVG_CONFIG_H' '#define THORVG_SW_RASTER_SUPPORT' \
    '#define THORVG_SVG_LOADER_SUPPORT' '#define THORVG_VERSION_STRING "0.15.16"' '#endif' > "$o/inc/config.h"
  (cd "$src/src" && ls common/*.cpp loaders/svg/*.cpp loaders/raw/*.cpp renderer/*.cpp renderer/sw_engine/*.cpp |
   xargs -P "$JOBS" -I{} sh -c "$T-g++-posix -std=c++14 -O3 -DTVG_STATIC -fno-exceptions -fno-rtti \
     -fno-math-errno -Wno-unknown-pragmas -I$o/inc -I$src/inc -I$src/src/common -I$src/src/renderer \
     -I$src/src/renderer/sw_engine -I$src/src/loaders/svg -I$src/src/loaders/raw -c {} -o $o/\$(echo {} | tr / _).o" \
   ) >"$B/thorvg.log" 2>&1 || { tail -40 "$B/thorvg.log" >&2; die "thorvg failed"; }
  mkdir -p "$P/lib" "$P/include/thorvg"
  rm -f "$P/lib/libthorvg015.a"
  $T-ar rcs "$P/lib/libthorvg015.a" "$o/"*.o
  cp "$src/inc/thorvg.h" "$P/include/thorvg/"
}
codec1_unpack
pids=()
for b in webp jxr thorvg; do ( build_$b; log "$b done ($((SECONDS - t0)) s)" ) & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || die "a codec library failed to build"; done
$T-nm "$P/lib/libwebpdemux.a" | grep ' T WebPDemuxInternal' >/dev/null || die "libwebp lacks its demultiplexer"
[ -f "$P/lib/libjxrglue.a" ] && [ -f "$P/lib/libjpegxr.a" ] || die "jxrlib installed no static libraries"
$T-nm "$P/lib/libthorvg015.a" | grep 'T _ZN9SvgLoader' >/dev/null || die "ThorVG lacks its SVG loader"

# Smoke checks of what later code relies on.
$T-nm "$P/lib/libpng16.a" | grep ' T png_get_acTL' >/dev/null || die "libpng lacks APNG"
$T-nm "$P/lib/libjpeg.a" | grep 'jsimd_idct_islow_avx2' >/dev/null || die "libjpeg-turbo lacks SIMD"
$T-nm "$P/lib/lib7zdec.a" | grep ' T SzArEx_Extract' >/dev/null || die "the LZMA SDK lacks its 7z extraction"
$T-nm "$P/lib/lib7zdec.a" | grep ' T Ppmd7_DecodeSymbol\| T Ppmd7z_DecodeSymbol' >/dev/null ||
  die "the LZMA SDK was built without PPMd"
if avif_wanted; then
  $T-nm "$P/lib/libavif.a" | grep ' T avifDecoderCreate' >/dev/null || die "libavif was not built"
  $T-nm "$P/lib/libdav1d.a" | grep ' T dav1d_open' >/dev/null || die "dav1d was not built"
fi

cp "$resolved_file" "$P/versions.txt"
rm -rf "$S" "$B"
touch "$OUT/.complete"
log "built in $((SECONDS - t0)) s: $P"
echo "$P"
