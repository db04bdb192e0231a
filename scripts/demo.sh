#!/usr/bin/env bash
# Builds lumquist with the release preset (the program, the library and the
# sample generator, everything `cmake --install build/release` installs),
# writes a sample Digita JPEG with the sample generator, takes it apart into
# out/demo/extracted and lists what it wrote. Installs only what building
# needs (scripts/packages.txt, profile build).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build

cmake --preset release
cmake --build --preset release --parallel "${JOBS:-$(nproc)}"

folder=out/demo
rm -rf "$folder"
mkdir -p "$folder/extracted"
build/release/tools/make_sample/lumquist-make-sample "$folder/sample.jpg"
build/release/src/lumquist -v -o "$folder/extracted" "$folder/sample.jpg"
echo
echo "Wrote into $folder/extracted:"
ls -l "$folder/extracted"
