#!/usr/bin/env bash
# What the install, manual-page and .deb tests need beyond scripts/install-deps.sh:
# man and groff render docs/lumquist.1; dpkg-dev gives dpkg-shlibdeps, which
# computes the package's Depends; file is how CPack finds the binaries in it.
# Installs only what is missing, running apt-get update first, once.
set -euo pipefail

packages=(man-db groff-base dpkg-dev file)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
if ! command -v apt-get >/dev/null; then
  echo "apt-get not found: install these packages by hand: ${missing[*]}" >&2
  exit 1
fi
sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
