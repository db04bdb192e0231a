#!/usr/bin/env bash
# scripts/windows-deps.sh [-j JOBS] [-d DIR]: cross-builds the libraries the
# Windows build links statically (zlib, libpng, libjpeg, and GoogleTest for
# the tests) from Debian's own source packages, the versions the Linux build
# links, so that lumquist.exe writes the same PNG bytes as the Linux program
# and needs only system DLLs.
# It warns when the upstream versions differ from the Linux build's.
#
#   -j JOBS  parallel compile jobs (default LUMQUIST_JOBS, else the cores, at
#            most 8)
#   -d DIR   the cache (default LUMQUIST_WINDOWS_DEPS, else
#            build/windows-deps in the source tree)
#
# DIR/prefix then holds include/ and lib/ (libz.a, libpng16.a with libpng.a,
# libjpeg.a, libgtest.a with libgtest_main.a, their pkg-config and CMake
# files; bin/ has libjpeg-turbo's tools): a consumer finds them with
# find_package(ZLIB), find_package(PNG), find_package(JPEG) and
# find_package(GTest) once CMAKE_PREFIX_PATH names that folder, or, under
# a toolchain file that searches its roots only, CMAKE_FIND_ROOT_PATH does
# (the toolchain file then appends its own roots to it: a prefix path outside
# every root is looked for under each root).
#
# apt-get source needs deb-src entries: when there are none, a file beside
# Debian's /etc/apt/sources.list.d/debian.sources (never edited) gets the
# same URIs, suites, components and keyring as deb-src, and apt-get update
# runs once (again only if the source lists go missing). apt-get checks the
# downloads against the signed Sources index. The newest version offered is
# built; when its files cannot be had (a mirror without the security
# archive's sources), the newest that can, with a warning.
#
# A package is built again only when Debian offers another version of it (or
# of what it links), or its recipe below changes: DIR/stamps/PACKAGE names
# what was built. A run with nothing to build changes nothing. Root, or sudo,
# only for the packages (scripts/install-deps.sh windows) and the deb-src
# entries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
cache=${LUMQUIST_WINDOWS_DEPS:-$root/build/windows-deps}
usage() { echo "usage: scripts/windows-deps.sh [-j JOBS] [-d DIR]" >&2; exit 2; }
while getopts j:d: option; do
  case $option in
    j) jobs=$OPTARG ;;
    d) cache=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# == 0)) || usage
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "windows-deps: -j wants a number of jobs, not '$jobs'" >&2; exit 2; }
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

"$root/scripts/install-deps.sh" windows

sudo=()
((EUID == 0)) || sudo=(sudo)

host=x86_64-w64-mingw32
cc=$host-gcc-posix
packages=(zlib libpng1.6 libjpeg-turbo googletest)

# One run at a time in a cache.
exec 9>>"$cache/.lock"
flock 9

# --- deb-src entries ---------------------------------------------------------

debian=/etc/apt/sources.list.d/debian.sources
added=/etc/apt/sources.list.d/debian-src.sources
source_lists() {
  local package
  for package in "${packages[@]}"; do
    [[ -n $(apt-cache showsrc --only-source "$package" 2>/dev/null) ]] || return 1
  done
}
if [[ ! -e $added ]] && ! grep -qs '^Types:.*deb-src' "$debian"; then
  [[ -r $debian ]] || {
    echo "windows-deps: no $debian to take the deb-src entries from: add deb-src lines for ${packages[*]} by hand" >&2
    exit 1
  }
  # Every stanza of type deb again as deb-src, comments left out.
  entries=$(awk 'BEGIN { RS = ""; FS = "\n" }
    { types = ""; body = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#/) continue
        if ($i ~ /^Types:/) { types = $i; continue }
        body = body $i "\n"
      }
      if (types ~ /[: \t]deb([ \t]|$)/) printf "%sTypes: deb-src\n%s", (n++ ? "\n" : ""), body
    }' "$debian")
  [[ -n $entries ]] || { echo "windows-deps: $debian has no deb entries" >&2; exit 1; }
  echo "Adding $added (deb-src for the entries of $debian)"
  printf '# deb-src for the entries of debian.sources, added by lumquist'"'"'s scripts/windows-deps.sh\n%s\n' "$entries" |
    "${sudo[@]}" tee "$added.tmp" >/dev/null
  "${sudo[@]}" mv "$added.tmp" "$added"
  "${sudo[@]}" apt-get update
elif ! source_lists; then
  # The entries are there, their lists are not (cleaned, or never fetched).
  "${sudo[@]}" apt-get update
fi
source_lists || { echo "windows-deps: apt-get knows no source package of ${packages[*]}" >&2; exit 1; }

# --- the builds --------------------------------------------------------------

downloads=$cache/downloads  # what apt-get source fetched, kept for a rebuild
sources=$cache/src          # the unpacked source packages, patches applied
builds=$cache/build
stage=$cache/stage          # each install lands here first (DESTDIR)
prefix=$cache/prefix
stamps=$cache/stamps        # PACKAGE: what was built; PACKAGE.files: its files
logs=$cache/logs
mkdir -p "$downloads" "$sources" "$builds" "$prefix" "$stamps" "$logs"

# Debian builds its own packages at -O2 with build type None; the same here,
# without -g and the hardening flags (mingw's stack protector wants libssp).
cflags=-O2
cmake_cross=(
  -G Ninja
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_RC_COMPILER="$host-windres"
  -DCMAKE_AR="$(command -v "$host-ar")" -DCMAKE_RANLIB="$(command -v "$host-ranlib")"
  -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$host"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$cflags"
  -DCMAKE_INSTALL_PREFIX="$prefix"
)

# build_PACKAGE SOURCE BUILD: builds the unpacked source and installs it
# under $stage$prefix.
build_zlib() {
  # Debian's win32/ is left out of its tarball: zlib's configure knows mingw.
  # -DUNALIGNED_OK as in Debian's amd64 build, the deflate the Linux
  # program's PNGs come from.
  (cd "$1" && CHOST=$host CC=$cc AR=$host-ar RANLIB=$host-ranlib \
     CFLAGS="$cflags -DUNALIGNED_OK" ./configure --static --prefix="$prefix")
  make -C "$1" -j "$jobs" libz.a
  make -C "$1" install DESTDIR="$stage"
}
build_libpng1.6() {
  cmake -S "$1" -B "$2" "${cmake_cross[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  cmake --build "$2" -j "$jobs"
  DESTDIR=$stage cmake --install "$2"
}
build_libjpeg-turbo() {
  # No nasm: the SIMD code is assembly. The sample generator is all that
  # links libjpeg, and writes a few small JPEGs.
  cmake -S "$1" -B "$2" "${cmake_cross[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  cmake --build "$2" -j "$jobs"
  DESTDIR=$stage cmake --install "$2"
}
build_googletest() {
  # GoogleTest alone: the tests use no mocks.
  cmake -S "$1" -B "$2" "${cmake_cross[@]}" \
    -DCMAKE_CXX_COMPILER="$host-g++-posix" -DCMAKE_CXX_FLAGS="$cflags" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF
  cmake --build "$2" -j "$jobs"
  DESTDIR=$stage cmake --install "$2"
}
declare -A depends=([libpng1.6]=zlib)

# shellcheck source=scripts/lib/debian-sources.sh
source "$root/scripts/lib/debian-sources.sh"
stamp_field() { awk -v field="$2" '$1 == field { print $2 }' "$stamps/$1" 2>/dev/null; }
installed_whole() {
  [[ -f $stamps/$1.files ]] || return 1
  local file
  while IFS= read -r file; do
    [[ -e $prefix/$file || -L $prefix/$file ]] || return 1
  done <"$stamps/$1.files"
}
remove_installed() {
  [[ -f $stamps/$1.files ]] || return 0
  local file
  while IFS= read -r file; do rm -f "$prefix/$file"; done <"$stamps/$1.files"
  rm -f "$stamps/$1.files"
}

building=
failed() {
  [[ -n $building ]] || return 0
  tail -n 30 "$log" >&2
  echo "windows-deps: building $building failed: $log" >&2
}
trap failed EXIT

started=$SECONDS
for package in "${packages[@]}"; do
  mapfile -t versions < <(offered_versions "$package")
  dependency=${depends[$package]:-}
  # What decides a rebuild: the version offered, the recipe (this script's
  # build function and settings) and the version of what it links.
  key=$(
    echo "source $package"
    echo "offered ${versions[0]}"
    echo "recipe $( { declare -f "build_$package"; printf '%s\n' "$cflags" "${cmake_cross[@]}"; } |
                     sha256sum | cut -c1-16)"
    [[ -z $dependency ]] || echo "with $dependency $(stamp_field "$dependency" built)"
  )
  if [[ $(grep -v '^built ' "$stamps/$package" 2>/dev/null) == "$key" ]] && installed_whole "$package"; then
    built=$(stamp_field "$package" built)
    if [[ $built == "${versions[0]}" ]]; then
      echo "$package $built: up to date"
    else
      echo "$package $built: up to date (${versions[0]} could not be fetched)"
    fi
    continue
  fi

  log=$logs/$package.log
  : >"$log"
  # The newest version that can be fetched; an older one only with a warning.
  version=$(fetch_source "$downloads" "$log" "$package" "${versions[@]}")
  [[ -n $version ]] || { echo "windows-deps: no version of $package could be fetched: $log" >&2; exit 1; }
  [[ $version == "${versions[0]}" ]] ||
    echo "windows-deps: warning: $package ${versions[0]} could not be fetched ($log): building $version, the newest that could" >&2

  echo "$package $version: building ($jobs jobs, log in $log)"
  package_started=$SECONDS
  rm -f "$stamps/$package"
  remove_installed "$package"
  src=$sources/$package
  rm -rf "$src" "$builds/${package:?}" "$stage"
  # Run as it is, not under if: set -e still stops a failing step within.
  building="$package $version"
  unpack_source "$downloads" "$package" "$version" "$src" "$log"
  "build_$package" "$src" "$builds/$package" >>"$log" 2>&1
  building=

  stray=$(find "$stage" -mindepth 1 \( -type f -o -type l \) ! -path "$stage$prefix/*" | head -n 1)
  [[ -z $stray ]] || { echo "windows-deps: $package installed ${stray#"$stage"}, outside $prefix" >&2; exit 1; }
  # Into the prefix, and a list of what came, for the next rebuild to remove.
  (cd "$stage$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | sort) >"$stamps/$package.files"
  cp -a "$stage$prefix/." "$prefix/"
  rm -rf "$stage"
  { echo "$key"; echo "built $version"; } >"$stamps/$package"
  echo "$package $version: installed in $((SECONDS - package_started)) s"
done
# nlohmann-json, header-only: its headers copied into the prefix.
source "$root/scripts/lib/json-headers.sh"
copy_json_headers "$prefix" windows-deps
echo "Windows libraries in $prefix ($((SECONDS - started)) s)"

# The same upstream versions as the Linux build links, or the PNGs may differ.
declare -A native=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libjpeg-turbo]=libjpeg62-turbo-dev [googletest]=libgtest-dev)
upstream() { local v=${1#*:}; echo "${v%-*}"; }
for package in "${packages[@]}"; do
  linux=$(dpkg-query -W -f='${source:Version}' "${native[$package]}" 2>/dev/null) || continue
  built=$(stamp_field "$package" built)
  [[ $(upstream "$linux") == $(upstream "$built") ]] ||
    echo "windows-deps: warning: $package $built here, ${native[$package]} $linux in the Linux build" >&2
done
