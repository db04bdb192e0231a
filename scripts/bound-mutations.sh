#!/usr/bin/env bash
# scripts/bound-mutations.sh [NAME...]: shows which bound of the library's
# readers the test suite guards. Each mutation below moves one bound by one
# byte (or one entry); it is applied alone, the `sanitize` preset's programs
# that test the library are built and run, and the source is put back: the
# unit tests of the layers and the fixtures, the hostile inputs through the
# program, and the load and edit fuzz replays (the tests of the driver and
# the command line are left out: they take the library's results as given).
# A mutation is caught when a test fails twice in a row (a first failure is
# run again, so that a test that fails under load now and then is not taken
# for a catch); a failure with an AddressSanitizer or
# UndefinedBehaviorSanitizer report is marked [asan] or [ubsan]. A mutation
# that breaks the build is caught by it (the fuzz seeds and the sample are
# made by the library at build time). With NAMEs only those mutations run.
#
# It takes a while (half a minute to a few minutes per mutation, most for
# those in headers) and is not part of .ci/run. Run it on a clean tree: every
# file it mutates is copied first and put back on exit.
# Prints one line per mutation (with the first five tests that caught it)
# and writes them, every test named, to build/sanitize/bound-mutations.txt; the exit status is 1 when a mutation
# no longer applies (its text is not in its file exactly once).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${LUMQUIST_JOBS:-6}
build=$root/build/sanitize
programs=(container_tests media_tests media_image_tests imageinfo_record_test image_tests fixtures_test
          hostile_test fuzz_load_replay fuzz_edit_replay)
labels="^($(IFS='|'; echo "${programs[*]:0:7}"))\$"
replays='^fuzz_replay_(load|edit)$'
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# ---------------------------------------------------------------- the mutations
# mutation NAME FILE OLD NEW: OLD must occur exactly once in FILE. Four are
# missed by design, since no input tells them from the code as it is (each
# says why): a check that follows already holds each of those bounds.
names=() files=() olds=() news=()
mutation() { names+=("$1") files+=("$2") olds+=("$3") news+=("$4"); }

# The container: the walk, a segment's extent, the TIFF structure, the record.
mutation walk-header-3 src/container/marker_block.cpp \
  'while (fits(block, at, 4)) {' 'while (fits(block, at, 3)) {'
mutation walk-step-3 src/container/marker_block.cpp \
  'at += 2 + std::uint64_t{load16(block, i + 2, Endian::big)};' 'at += 3 + std::uint64_t{load16(block, i + 2, Endian::big)};'
mutation segment-header-3 include/lumquist/container/segment.h \
  'if (!fits(block, offset, 4)) return std::nullopt;' 'if (!fits(block, offset, 3)) return std::nullopt;'
mutation segment-end-plus-1 include/lumquist/container/segment.h \
  's.declaredEnd = offset + 2 + load16' 's.declaredEnd = offset + 1 + load16'
mutation segment-end-plus-3 include/lumquist/container/segment.h \
  's.declaredEnd = offset + 2 + load16' 's.declaredEnd = offset + 3 + load16'
mutation segment-cut-past-block include/lumquist/container/segment.h \
  's.declaredEnd : block.size();' 's.declaredEnd : block.size() + 1;'
mutation block-view-wider-whole src/container/marker_block.cpp \
  'out.markerBlock = ByteView(base + 2, end - 2);' 'out.markerBlock = ByteView(base + 2, end - 1);'
mutation block-view-wider-head src/container/marker_block.cpp \
  'out.markerBlock = ByteView(base + 4, end - 2);' 'out.markerBlock = ByteView(base + 4, end - 1);'
mutation fits-one-more include/lumquist/container/bytes.h \
  'return at <= size && n <= size - at;' 'return at <= size && n <= size - at + 1;'
mutation readU16-1 include/lumquist/container/bytes.h \
  'if (!fits(v, at, 2)) return std::nullopt;' 'if (!fits(v, at, 1)) return std::nullopt;'
mutation readU32-3 include/lumquist/container/bytes.h \
  'if (!fits(v, at, 4)) return std::nullopt;' 'if (!fits(v, at, 3)) return std::nullopt;'
mutation writeU32-3 include/lumquist/container/bytes.h \
  'if (!fits(v.size(), at, 4)) return false;' 'if (!fits(v.size(), at, 3)) return false;'
mutation tiff-mark-1 src/container/tiff.cpp \
  'const auto mark = readBE16(app1.bytes, kTiffHeaderOffset);
  if (!mark) return std::nullopt;' \
  'if (!fits(app1.bytes, kTiffHeaderOffset, 1)) return std::nullopt;
  const auto mark = std::optional(load16(app1.bytes, kTiffHeaderOffset, Endian::big));'
mutation ifd-one-entry-fewer src/container/tiff.cpp \
  'kIfdEntrySize * *count)' 'kIfdEntrySize * *count - kIfdEntrySize)'
mutation ifd-one-byte-fewer src/container/tiff.cpp \
  'fits(tiff.data, offset + 2, ' 'fits(tiff.data, offset + 1, '
mutation maker-note-count-1 src/container/maker_note.cpp \
  'subView(exif.tiff.data, makerNote->value, makerNote->count);' \
  'subView(exif.tiff.data, makerNote->value, makerNote->count - 1);'
mutation digita-check-minimum-7 src/container/maker_note.h \
  'kDigitaCheckQuery{MakerNotePick::first, kRecordSizeFieldOffset + 4};' \
  'kDigitaCheckQuery{MakerNotePick::first, kRecordSizeFieldOffset + 3};'
mutation record-size-1020 src/container/maker_note.h \
  'kImageInfoQuery{MakerNotePick::last, kImageInfoRecordSize};' \
  'kImageInfoQuery{MakerNotePick::last, kImageInfoRecordSize - 1};'
mutation dimension-record-minimum-115 src/container/maker_note.h \
  'kDimensionUpdateQuery{MakerNotePick::last, kRecordImageHeightOffset + 4};' \
  'kDimensionUpdateQuery{MakerNotePick::last, kRecordImageHeightOffset + 3};'
# Every write lies in an IFD entry or the record, both tested inside the TIFF data.
mutation dimension-write-span-plus-1 src/container/jpeg_edit.cpp \
  'app1Segment.subspan(kTiffHeaderOffset, exif.tiff.data.size());' \
  'app1Segment.subspan(kTiffHeaderOffset, exif.tiff.data.size() + 1);'

# The media: contents list, property sets, screen nail, thumbnail, sound note.
mutation contents-entry-header-4 src/media/contents_list.cpp \
  'end - at < 5' 'end - at < 4'
mutation contents-entry-unit-1 src/media/contents_list.cpp \
  'end - at < 2' 'end - at < 1'
mutation contents-entry-past-end src/media/contents_list.cpp \
  'if (at > end ||' 'if (at > end + 1 ||'
mutation property-stream-header-47 src/media/property_set.cpp \
  'fits(block, p, kStreamHeaderSize)' 'fits(block, p, kStreamHeaderSize - 1)'
mutation property-section-header-7 src/media/property_set.cpp \
  'fits(block, s, kSectionHeaderSize)' 'fits(block, s, kSectionHeaderSize - 1)'
mutation property-entry-7 src/media/property_set.cpp \
  'fits(block, at, kPropertyEntrySize)' 'fits(block, at, kPropertyEntrySize - 1)'
# Three bytes cannot begin with FF D8 and end with FF D9.
mutation screen-nail-below-3 src/media/screen_nail.cpp \
  'n < 4 ||' 'n < 3 ||'
mutation thumbnail-within-plus-1 src/media/thumbnail.cpp \
  'kTiffHeaderOffset + end <= lengthField;' 'kTiffHeaderOffset + end <= lengthField + 1u;'
# IFD0's count at TIFF offset 8 is read under the limit next.
mutation thumbnail-header-7 src/media/thumbnail.cpp \
  'if (!tiff.within(8))' 'if (!tiff.within(7))'
mutation thumbnail-u16-1 src/media/thumbnail.cpp \
  'if (!within(at + 2)) return std::nullopt;
    return readU16' \
  'if (!within(at + 1)) return std::nullopt;
    return readU16'
# The TIFF data ends two bytes behind the limit: a 32-bit value that starts
# one byte before it cannot be read anyway.
mutation thumbnail-u32-1 src/media/thumbnail.cpp \
  'if (!within(at + 2)) return std::nullopt;
    return readU32' \
  'if (!within(at + 1)) return std::nullopt;
    return readU32'
mutation thumbnail-strip-start-plus-1 src/media/thumbnail.cpp \
  '!tiff.within(stripOffset)' '!tiff.within(stripOffset - 1u)'
mutation thumbnail-whole-one-short src/media/thumbnail.cpp \
  'if (!app1->whole())' 'if (app1->offset + app1->bytes.size() + 1 < app1->declaredEnd)'
mutation png-strip-one-short src/media/thumbnail_png.cpp \
  'pixelBytes(t) > t.strip.size()' 'pixelBytes(t) > t.strip.size() + 1'
mutation audio-open-size-27 src/media/audio.cpp \
  'if (size < kAudioStreamHeaderSize) return' 'if (size < kAudioStreamHeaderSize - 1) return'
mutation audio-segment-length-16 src/media/audio.cpp \
  'segment->lengthField() < kFlashPixStreamDataOffset' 'segment->lengthField() < kFlashPixStreamDataOffset - 1'
mutation audio-whole-one-short src/media/audio.cpp \
  'if (!segment->whole())' 'if (segment->offset + segment->bytes.size() + 1 < segment->declaredEnd)'
mutation audio-stream-header-27 src/media/audio.cpp \
  'payload.size() < kAudioStreamHeaderSize ||' 'payload.size() < kAudioStreamHeaderSize - 1 ||'
mutation stream-data-offset-18 src/container/flashpix.h \
  'kFlashPixStreamDataOffset = 17;' 'kFlashPixStreamDataOffset = 18;'

# ---------------------------------------------------------------- the run
selected=()
if (($#)); then
  for want in "$@"; do
    found=0
    for i in "${!names[@]}"; do [[ ${names[$i]} == "$want" ]] && selected+=("$i") && found=1; done
    ((found)) || { echo "bound-mutations: no mutation '$want'" >&2; exit 2; }
  done
else
  selected=("${!names[@]}")
fi

scratch=$(mktemp -d)
restore() {
  for f in "$scratch"/saved/*; do
    [[ -e $f ]] || continue
    cp "$f" "$root/$(basename "$f" | tr '%' '/')"
  done
  rm -rf "$scratch"
}
trap restore EXIT
mkdir -p "$scratch/saved"

# replace FILE OLD NEW: a literal replacement of the one occurrence of OLD.
replace() {
  python3 - "$@" <<'EOF'
import sys
path, old, new = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
if text.count(old) != 1:
    sys.exit(1)
open(path, "w", encoding="utf-8").write(text.replace(old, new))
EOF
}

# The tests that failed in a JUnit file, one a line, each followed by
# " [asan]" or " [ubsan]" when its output holds such a report.
failures() {
  python3 - "$1" <<'EOF'
import sys, xml.etree.ElementTree as ET
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") not in ("fail", "failed") and case.find("failure") is None:
        continue
    out = "".join(e.text or "" for e in case.iter() if e.tag in ("system-out", "failure"))
    mark = " [asan]" if "AddressSanitizer" in out else " [ubsan]" if "runtime error:" in out else ""
    print(case.get("name") + mark)
EOF
}

# Runs the chosen tests (ctest ARGS...); prints those that failed twice.
run() {
  local first=$scratch/first.xml second=$scratch/second.xml
  rm -f "$first" "$second"
  if ctest --preset sanitize -j "$jobs" --timeout 300 --output-junit "$first" "$@" >"$scratch/ctest.log" 2>&1; then
    return 0
  fi
  [[ -s $first ]] || { echo "(ctest ran no test)"; return 0; }
  ctest --preset sanitize -j "$jobs" --timeout 300 --rerun-failed --output-junit "$second" >>"$scratch/ctest.log" 2>&1 || true
  failures "$second"
}
suite() {
  run -L "$labels"
  run -R "$replays"
}
make_programs() { cmake --build --preset sanitize -j "$jobs" --target "${programs[@]}" lumquist; }

cmake --preset sanitize >/dev/null
make_programs >/dev/null
unmutated=$(suite)
if [[ -n $unmutated ]]; then
  echo "bound-mutations: the unmutated suite fails:" >&2
  echo "$unmutated" >&2
  exit 1
fi

report=$build/bound-mutations.txt
: >"$report"
stale=0
for i in "${selected[@]}"; do
  name=${names[$i]} file=${files[$i]}
  saved=$scratch/saved/$(echo "$file" | tr '/' '%')
  cp "$file" "$saved"
  if ! replace "$file" "${olds[$i]}" "${news[$i]}"; then
    line="$name  STALE: its text is not in $file exactly once"
    stale=1
  elif ! make_programs >"$scratch/build.log" 2>&1; then
    line="$name  caught by the build: $(grep -m1 'error' "$scratch/build.log" || true)"
  else
    # The sanitizers' catches first.
    caught=$(suite | sort -s -t '[' -k 2,2r)
    if [[ -z $caught ]]; then
      line="$name  MISSED"
    else
      line="$name  caught ($(wc -l <<<"$caught") tests): $(paste -sd ',' - <<<"$caught" | sed 's/,/, /g')"
    fi
  fi
  cp "$saved" "$file"
  rm -f "$saved"
  # The report has every test; the terminal the first five.
  echo "$line" >>"$report"
  cut -d ',' -f 1-5 <<<"$line"
done
# Leave the build as the source is.
make_programs >/dev/null
exit "$stale"
