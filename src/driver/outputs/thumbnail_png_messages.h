#pragma once

// The lines printed in place of a thumbnail PNG that cannot be written;
// header-only, so that the WebAssembly binding says the same without the driver.

#include <string_view>

#include <lumquist/media/thumbnail_png.h>

namespace lumquist {

// The messages of a thumbnail that cannot be written as a PNG.
inline constexpr std::string_view kPngColourModelMessage =
    "Thumb nail colour model is neither RGB nor YCbCr; no PNG written.";
inline constexpr std::string_view kPngNoSizeMessage = "Thumb nail width or height is 0; no PNG written.";
inline constexpr std::string_view kPngShortStripMessage =
    "Thumb nail strip is shorter than width x height x 3 bytes; no PNG written.";

constexpr std::string_view thumbnailPngFaultMessage(ThumbnailPngFault fault) {
  switch (fault) {
    case ThumbnailPngFault::colourModel: return kPngColourModelMessage;
    case ThumbnailPngFault::noSize: return kPngNoSizeMessage;
    case ThumbnailPngFault::shortStrip: return kPngShortStripMessage;
    case ThumbnailPngFault::none: break;
  }
  return {};
}

}  // namespace lumquist
