#pragma once

// The Digita MakerNote: the image-info record as the whole contents of the
// MakerNote (tag 0x927C) of the Exif IFD, reached APP1 segment -> TIFF header
// -> IFD0 (at TIFF offset 8) -> Exif IFD pointer (tag 0x8769) -> Exif IFD ->
// MakerNote entry. Every read lies inside the APP1 segment's bytes
// (<lumquist/container/segment.h>). The Digita check, the image-info reader and the
// dimension update all find the record here, each with its own query.
//
// The record is big-endian whatever the TIFF byte order. Its full layout is
// imageinfo/record_layout.h; the offsets the container reads are these.

#include <cstddef>
#include <cstdint>

#include <lumquist/container/bytes.h>
#include <lumquist/container/ifd_entry.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/segment.h>

#include "container/tiff.h"

namespace lumquist {

inline constexpr std::size_t kRecordSizeFieldOffset = 4;  // imageInfoSize, to be equal to the MakerNote's count
inline constexpr std::size_t kRecordImageWidthOffset = 108;
inline constexpr std::size_t kRecordImageHeightOffset = 112;

// Which check of the way to the record failed.
enum class RecordFault : std::uint8_t {
  none,
  notApp1,            // the segment does not begin with FF E1 (only the Digita check tests it)
  noTiffHeader,       // the segment ends before the TIFF byte-order mark
  ifd0Outside,        // IFD0's entry count or an entry lies beyond the segment
  noExifPointer,      // IFD0 holds no tag 0x8769
  exifIfdOutside,     // the Exif IFD's entry count or an entry lies beyond the segment
  noMakerNote,        // the Exif IFD holds no tag 0x927C
  makerNoteTooShort,  // its count is below the query's minimum
  makerNoteOutside,   // its bytes do not lie wholly inside the segment
  sizeMismatch,       // imageInfoSize differs from its count
};

enum class MakerNotePick : std::uint8_t { first, last };

// Which MakerNote entry counts and the smallest count accepted.
struct RecordQuery {
  MakerNotePick pick = MakerNotePick::last;
  std::uint64_t minimumSize = kImageInfoRecordSize;
};

// The Digita check reads no more than the size field of the first entry.
inline constexpr RecordQuery kDigitaCheckQuery{MakerNotePick::first, kRecordSizeFieldOffset + 4};
// The image-info reader decodes the whole record of the last entry.
inline constexpr RecordQuery kImageInfoQuery{MakerNotePick::last, kImageInfoRecordSize};
// The dimension update writes up to imageHeight of the last entry.
inline constexpr RecordQuery kDimensionUpdateQuery{MakerNotePick::last, kRecordImageHeightOffset + 4};

struct ExifIfd {
  TiffView tiff;
  IfdTable ifd;
};

struct DigitaRecord {
  IfdEntry makerNote;
  ByteView bytes;  // the MakerNote's `count` bytes; at least the query's minimum
};

// The first half of the way: the TIFF data and the Exif IFD. `out` is
// written only when the result is RecordFault::none.
RecordFault findExifIfd(const Segment& app1, ExifIfd& out);

// The second half: the MakerNote entry of `exif` picked by the query, its
// count at least the query's minimum, its bytes inside the TIFF data, and
// its size field equal to its count. `out` is written only on none.
RecordFault findRecord(const ExifIfd& exif, RecordQuery query, DigitaRecord& out);

// Both halves.
RecordFault locateRecord(const Segment& app1, RecordQuery query, DigitaRecord& out);

// The Digita check of isDigitaImage (<lumquist/container/marker_block.h>): notApp1 when
// the segment's marker is not FF E1, else locateRecord's fault under
// kDigitaCheckQuery. The view form takes a segment that starts at view[0]
// and is cut to its length field there.
RecordFault digitaImageFault(const Segment& app1);
RecordFault digitaImageFault(ByteView segment);

}  // namespace lumquist
