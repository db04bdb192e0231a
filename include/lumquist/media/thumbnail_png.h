#pragma once

// The thumbnail as a PNG (ISO/IEC 15948): 8-bit RGB, IFD1's width x height,
// the strip's first width x height x 3 bytes as its pixels, row by row.
//
// IFD1's PhotometricInterpretation decides the pixels: RGB (2) is taken as
// it stands; YCbCr (6), one Y, Cb and Cr sample per pixel in that order, is
// reordered to (Y, Cr, Cb) and converted by ycbcrToRgb. Anything else cannot
// be written as a PNG. The raw thumbnail output is not affected by any of it.
// DigitaImage::saveThumbnailPng writes the PNG of a loaded file.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <vector>

#include <lumquist/container/result_code.h>
#include <lumquist/media/thumbnail.h>

namespace lumquist {

// Why a located thumbnail cannot be written as a PNG.
enum class ThumbnailPngFault : std::uint8_t {
  none,
  colourModel,  // PhotometricInterpretation absent, or neither RGB nor YCbCr
  noSize,       // width or height 0
  shortStrip,   // fewer than width x height x 3 bytes
};

// Which fault keeps `thumbnail` from being a PNG, or none.
ThumbnailPngFault thumbnailPngFault(const ThumbnailLocation& thumbnail);

// Encodes the thumbnail into `png` with the system's libpng (libpng16.so.16),
// which is loaded at the first call. Returns 0; ERR_BAD_DATA_FORMAT when
// thumbnailPngFault names a fault; ERR_INTERNAL when libpng cannot be loaded
// or fails. `png` is written only on success.
ResultCode encodeThumbnailPng(const ThumbnailLocation& thumbnail, std::vector<std::uint8_t>& png);

}  // namespace lumquist
