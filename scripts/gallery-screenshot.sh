#!/usr/bin/env bash
# Makes the gallery screenshots of the README from generated sample photos:
# docs/gallery.png (1280 pixels wide) and docs/gallery-phone.png (390 wide).
# Builds what it needs with the ci preset; needs Chromium (the test profile of
# scripts/packages.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test python
build=build/ci
cmake --preset ci >/dev/null
cmake --build --preset ci --parallel "${JOBS:-4}" \
  --target lumquist lumquist-make-sample gallery_variant

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Seven cards: sound notes and silent photos, a thumbnail standing in for a
# missing screen nail, and a broken file.
folder=$(python3 tests/gallery/make_folder.py --plain --extra 3 \
  --lumquist "$build/src/lumquist" \
  --make-sample "$build/tools/make_sample/lumquist-make-sample" \
  --variant "$build/tests/gallery/gallery_variant" \
  "$work")
python3 tests/gallery/check_gallery.py "$folder" --screenshots "$work/shots" --height 1500
cp "$work/shots/gallery-1280.png" docs/gallery.png
cp "$work/shots/gallery-390.png" docs/gallery-phone.png
echo "wrote docs/gallery.png and docs/gallery-phone.png"
