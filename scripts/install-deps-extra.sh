#!/usr/bin/env bash
# Debian packages that the install, manual-page and .deb tests need beyond the
# compiler, CMake and GoogleTest: man and groff render docs/lumquist.1,
# dpkg-dev gives dpkg-shlibdeps (the package's computed Depends) and file is
# what CPack uses to find the binaries, pkgconf serves the pkg-config consumer.
# Installs only what is missing; run as root.
set -euo pipefail

packages=(man-db groff-base dpkg-dev file pkgconf)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q ' installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
