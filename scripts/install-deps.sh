#!/usr/bin/env bash
# Installs what building and testing lumquist needs on Debian 12, and only
# when something is missing: then it runs apt-get update first, once.
set -euo pipefail

# man-db and groff-base render the manual page in its test; dpkg-dev (dpkg-shlibdeps)
# and file let CPack build the .deb. libpng-dev and nlohmann-json3-dev build the
# PNG thumbnail and the JSON report; python3 parses the JSON back in a test;
# strace counts what the program reads of its input in a test and stops it at
# chosen system calls in the interruption tests. chromium shows the gallery
# page to its browser test. exiftool (libimage-exiftool-perl) reads the
# samples in the peer test; it and exiv2 are the peers of the benchmarks.
# parallel, openssh-server and openssh-client run the README's recipe over
# several machines against two sshd of the test's own.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libjpeg-dev libpng-dev nlohmann-json3-dev python3
          man-db groff-base dpkg-dev file strace chromium libimage-exiftool-perl exiv2
          parallel openssh-server openssh-client)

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
