#pragma once

// The uncompressed thumbnail of a Digita EXIF JPEG: the single strip of IFD1
// in the APP1 segment's TIFF structure (TIFF 6.0; EXIF 2.2, section 4.5.4).
//
// Bounds are tested against the APP1 limit, the segment start plus its
// length field L, which lies two bytes before the segment's true end; the
// strip itself runs to the true end (segment start + 2 + L). Every quantity
// of the walk is 16-bit: the entry counts, the tags, the low-order 16 bits of
// IFD0's next-IFD offset, and each value (the low-order 16 bits of a LONG,
// the first two bytes of the value field for any other type).

#include <lumquist/cxx20.h>

#include <cstdint>
#include <optional>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

inline constexpr std::uint16_t kTagImageWidth = 256;
inline constexpr std::uint16_t kTagImageLength = 257;
inline constexpr std::uint16_t kTagPhotometricInterpretation = 262;
inline constexpr std::uint16_t kTagStripOffsets = 273;

// PhotometricInterpretation values (TIFF 6.0, section 3 and section 21).
inline constexpr std::uint16_t kPhotometricRgb = 2;
inline constexpr std::uint16_t kPhotometricYcbcr = 6;

struct ThumbnailLocation {
  ByteView strip;          // from the strip offset to the segment's true end; points into the block
  std::int32_t width = 0;  // ImageWidth, 0 when absent
  std::int32_t height = 0; // ImageLength, 0 when absent
  // PhotometricInterpretation, read as the dimensions are; nullopt when
  // absent or when its value field lies beyond the APP1 limit, which never
  // fails the walk (the strip does not depend on it).
  std::optional<std::uint16_t> photometric;
};

// Finds the thumbnail strip of the marker block's first APP1 segment.
// Returns 0; ERR_APP1_MARKER_NULL when the block has no APP1 segment;
// ERR_APP_MARKERS_CORRUPT when a header, count, tag or value would reach
// beyond the APP1 limit, or the strip beyond the block; ERR_NO_THUMBNAIL when
// IFD1 has no nonzero StripOffsets or the strip would start beyond the APP1
// limit. `out` is written only on success.
ResultCode locateThumbnail(ByteView block, ThumbnailLocation& out);

}  // namespace lumquist
