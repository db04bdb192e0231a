#include <lumquist/media/thumbnail_png.h>

#include <png.h>

#include <cstddef>
#include <span>
#include <utility>

#include <lumquist/media/colour.h>

#include "media/png_library.h"

namespace lumquist {

namespace {

constexpr std::size_t kRgbPixelSize = 3;

// width x height x 3 in 64 bits: 16-bit dimensions cannot overflow it.
std::uint64_t pixelBytes(const ThumbnailLocation& t) {
  return std::uint64_t{static_cast<std::uint32_t>(t.width)} * static_cast<std::uint32_t>(t.height) * kRgbPixelSize;
}

// The strip's pixels as RGB triples.
std::vector<std::uint8_t> rgbPixels(const ThumbnailLocation& t) {
  const ByteView samples = t.strip.first(static_cast<std::size_t>(pixelBytes(t)));
  std::vector<std::uint8_t> pixels(samples.begin(), samples.end());
  if (t.photometric == kPhotometricYcbcr) {
    // The strip holds (Y, Cb, Cr); ycbcrToRgb takes (Y, Cr, Cb).
    for (std::size_t i = 0; i < pixels.size(); i += kRgbPixelSize) std::swap(pixels[i + 1], pixels[i + 2]);
    ycbcrToRgb(std::span<std::uint8_t>(pixels));
  }
  return pixels;
}

}  // namespace

ThumbnailPngFault thumbnailPngFault(const ThumbnailLocation& t) {
  if (t.photometric != kPhotometricRgb && t.photometric != kPhotometricYcbcr) return ThumbnailPngFault::colourModel;
  if (t.width <= 0 || t.height <= 0) return ThumbnailPngFault::noSize;
  if (pixelBytes(t) > t.strip.size()) return ThumbnailPngFault::shortStrip;
  return ThumbnailPngFault::none;
}

ResultCode encodeThumbnailPng(const ThumbnailLocation& thumbnail, std::vector<std::uint8_t>& png) {
  if (thumbnailPngFault(thumbnail) != ThumbnailPngFault::none) return ERR_BAD_DATA_FORMAT;
  const LibPng* const libpng = libPng();
  if (libpng == nullptr) return ERR_INTERNAL;
  const std::vector<std::uint8_t> pixels = rgbPixels(thumbnail);

  // libpng's simplified API keeps its setjmp error handling inside the call,
  // so no longjmp crosses this frame.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(thumbnail.width);
  image.height = static_cast<png_uint_32>(thumbnail.height);
  image.format = PNG_FORMAT_RGB;
  // A first call with no memory asks for the size.
  png_alloc_size_t size = 0;
  if (libpng->writeToMemory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) == 0) {
    libpng->free(&image);
    return ERR_INTERNAL;
  }
  std::vector<std::uint8_t> encoded(size);
  if (libpng->writeToMemory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
    libpng->free(&image);
    return ERR_INTERNAL;
  }
  libpng->free(&image);
  encoded.resize(size);
  png = std::move(encoded);
  return RESULT_OK;
}

}  // namespace lumquist
