#!/usr/bin/env bash
# scripts/wasm-deps.sh [-j JOBS] [-d DIR]: builds zlib and libpng for
# WebAssembly with Debian's emscripten, from Debian's own source packages (the
# versions the Linux build links, so that the binding writes the same PNG
# bytes), as scripts/windows-deps.sh does for mingw. emscripten's ports would
# fetch their sources from the network at the first build instead.
#
# DIR (default LUMQUIST_WASM_DEPS, else build/wasm-deps) then holds
# prefix/include and prefix/lib (libz.a, libpng16.a). The deb-src entries are
# windows-deps.sh's: it adds them when missing. A package is built again only
# when another version is fetched or its recipe below changes
# (DIR/stamps/PACKAGE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
cache=${LUMQUIST_WASM_DEPS:-$root/build/wasm-deps}
while getopts j:d: option; do
  case $option in
    j) jobs=$OPTARG ;;
    d) cache=$OPTARG ;;
    *) echo "usage: scripts/wasm-deps.sh [-j JOBS] [-d DIR]" >&2; exit 2 ;;
  esac
done
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
command -v emcc >/dev/null || { echo "wasm-deps: no emcc (scripts/install-deps.sh wasm)" >&2; exit 1; }

sudo=()
((EUID == 0)) || sudo=(sudo)
if [[ -z $(apt-cache showsrc --only-source zlib 2>/dev/null) ]]; then
  [[ -e /etc/apt/sources.list.d/debian-src.sources ]] || {
    echo "wasm-deps: no deb-src entries: run scripts/windows-deps.sh once, which adds them, or add them by hand" >&2
    exit 1
  }
  "${sudo[@]}" apt-get update
fi

# shellcheck source=scripts/lib/debian-sources.sh
source "$root/scripts/lib/debian-sources.sh"

exec 9>>"$cache/.lock"
flock 9
downloads=$cache/downloads sources=$cache/src builds=$cache/build prefix=$cache/prefix stamps=$cache/stamps logs=$cache/logs
mkdir -p "$downloads" "$sources" "$builds" "$prefix" "$stamps" "$logs"

# -O2 as Debian builds them; -DUNALIGNED_OK as Debian's amd64 zlib, whose
# deflate the Linux program's PNGs come from.
cflags=-O2
build_zlib() {
  (cd "$1" && CFLAGS="$cflags -DUNALIGNED_OK" emconfigure ./configure --static --prefix="$prefix")
  emmake make -C "$1" -j "$jobs" libz.a
  emmake make -C "$1" install
}
build_libpng1.6() {
  emcmake cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  cmake --build "$2" -j "$jobs"
  cmake --install "$2"
}

building=
failed() {
  [[ -n $building ]] || return 0
  tail -n 30 "$logs/$building.log" >&2
  echo "wasm-deps: building $building failed: $logs/$building.log" >&2
}
trap failed EXIT

started=$SECONDS
# A program linked first: zlib's configure takes whatever emcc says on
# stderr (a cache it cannot fill, Debian's being frozen: EM_CACHE elsewhere)
# for the compiler's complaint about its flags, and gives up without saying why.
probe=$(mktemp -d)
echo 'int main(void) { return 0; }' >"$probe/probe.c"
emcc "$probe/probe.c" -o "$probe/probe.js" >"$logs/emscripten-cache.log" 2>&1 ||
  { cat "$logs/emscripten-cache.log" >&2; echo "wasm-deps: emcc cannot link a program" >&2; exit 1; }
rm -rf "$probe"

for package in zlib libpng1.6; do
  # The newest version whose files can be fetched (a mirror may lack the
  # security archive's sources).
  mapfile -t versions < <(offered_versions "$package")
  recipe=$( { declare -f "build_$package"; echo "$cflags"; emcc --version | sed -n 1p; } | sha256sum | cut -c1-16)
  built=$(cat "$stamps/$package" 2>/dev/null || true)
  # Built before: the newest version that could be fetched then, unless a
  # newer one can be now.
  version=
  for candidate in "${versions[@]}"; do
    if [[ $built == "$candidate $recipe" ]]; then version=$candidate; break; fi
    if [[ -n $(fetch_source "$downloads" "$logs/$package.fetch.log" "$package" "$candidate") ]]; then
      version=$candidate
      break
    fi
  done
  [[ -n $version ]] || { echo "wasm-deps: no version of $package could be fetched: $logs/$package.fetch.log" >&2; exit 1; }
  if [[ $built == "$version $recipe" ]]; then
    if [[ $version == "${versions[0]}" ]]; then
      echo "$package $version: up to date"
    else
      echo "$package $version: up to date (${versions[0]} could not be fetched)"
    fi
    continue
  fi
  [[ $version == "${versions[0]}" ]] || echo "wasm-deps: warning: $package ${versions[0]} could not be fetched: building $version" >&2
  echo "$package $version: building ($jobs jobs, log in $logs/$package.log)"
  src=$sources/$package
  rm -rf "$src" "$builds/${package:?}" "$stamps/$package"
  : >"$logs/$package.log"
  unpack_source "$downloads" "$package" "$version" "$src" "$logs/$package.log"
  # Run as it is, not under if: set -e still stops a failing step within.
  building=$package
  "build_$package" "$src" "$builds/$package" >>"$logs/$package.log" 2>&1
  building=
  echo "$version $recipe" >"$stamps/$package"
done

# nlohmann-json, header-only: its headers copied into the prefix.
source "$root/scripts/lib/json-headers.sh"
copy_json_headers "$prefix" wasm-deps
echo "WebAssembly libraries in $prefix ($((SECONDS - started)) s)"
