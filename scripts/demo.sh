#!/usr/bin/env bash
# Builds lumquist, writes a sample Digita JPEG with the sample generator, takes
# it apart into out/demo/extracted and lists what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release
cmake --build --preset release --parallel "${JOBS:-$(nproc)}" --target lumquist lumquist-make-sample

folder=out/demo
rm -rf "$folder"
mkdir -p "$folder/extracted"
build/release/tools/make_sample/lumquist-make-sample "$folder/sample.jpg"
build/release/src/lumquist -v -o "$folder/extracted" "$folder/sample.jpg"
echo
echo "Wrote into $folder/extracted:"
ls -l "$folder/extracted"
