#!/usr/bin/env bash
# scripts/install-deps.sh PROFILE...: installs on Debian 12 whatever is missing
# of the packages that scripts/packages.txt lists for the profiles named
# (build, test, python, fuzz, windows, wasm), and unpacks those marked "unpack" into
# build/tools/PACKAGE, again when the archive offers another version. apt-get
# update runs once, before an install, and before an unpacking only when the
# package lists are too old to fetch it.
#
# No service is enabled or started: the packages that would enable one are
# unpacked, never installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=$root/scripts/packages.txt
tools=$root/build/tools

(($#)) || { echo "usage: scripts/install-deps.sh PROFILE... (build, test, python, fuzz, windows, wasm)" >&2; exit 2; }

install=() unpack=()
for want in "$@"; do
  found=0
  while read -r profile package how; do
    [[ $profile == "$want" ]] || continue
    found=1
    if [[ $how == unpack ]]; then unpack+=("$package"); else install+=("$package"); fi
  done < <(sed 's/#.*//' "$list")
  ((found)) || { echo "install-deps: no profile '$want' in $list" >&2; exit 2; }
done

# A package whose triggers another dpkg run has yet to process is installed.
missing=()
for package in "${install[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == @(installed|triggers-pending|triggers-awaited) ]] || missing+=("$package")
done

# An unpacked package is stale when build/tools/PACKAGE/.version does not
# name the version the archive offers (none without package lists).
stale=()
if ((${#unpack[@]})); then
  declare -A offered=()
  while read -r package version; do
    offered[$package]=$version
  done < <(apt-cache show --no-all-versions "${unpack[@]}" 2>/dev/null |
             awk '/^Package: / { p = $2 } /^Version: / { print p, $2 }')
  for package in "${unpack[@]}"; do
    unpacked=$(cat "$tools/$package/.version" 2>/dev/null || true)
    [[ -n $unpacked && $unpacked == "${offered[$package]:-}" ]] || stale+=("$package")
  done
fi

((${#missing[@]} + ${#stale[@]})) || exit 0

if ! command -v apt-get >/dev/null; then
  echo "apt-get not found: install these Debian packages by hand: ${missing[*]} ${stale[*]}" >&2
  exit 1
fi
sudo=()
((EUID == 0)) || sudo=(sudo)
updated=0
update() { ((updated)) || "${sudo[@]}" apt-get update; updated=1; }

if ((${#missing[@]})); then
  update
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# apt-get download as root warns that its sandbox user cannot write here.
sandbox=()
((EUID != 0)) || sandbox=(-o APT::Sandbox::User=root)
work=
trap 'rm -rf "$work"' EXIT
for package in "${stale[@]}"; do
  echo "Unpacking into $tools/$package: $package"
  mkdir -p "$tools"
  work=$(mktemp -d "$tools/.$package.XXXXXX")
  (cd "$work" && apt-get "${sandbox[@]}" download -q "$package") || {
    update
    (cd "$work" && apt-get "${sandbox[@]}" download -q "$package")
  }
  deb=("$work"/*.deb)
  dpkg-deb -x "${deb[0]}" "$work/root"
  dpkg-deb -f "${deb[0]}" Version >"$work/root/.version"
  rm -rf "$tools/$package"
  mv "$work/root" "$tools/$package"
  rm -rf "$work"
done
