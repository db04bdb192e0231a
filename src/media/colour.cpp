#include <lumquist/media/colour.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lumquist {

namespace {

constexpr std::size_t kPixelSize = 3;

constexpr std::uint8_t clampByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Integer division in C++ truncates toward zero, as the conversion requires.
void toRgb(std::uint8_t* p) {
  const std::int32_t y = p[0];
  const std::int32_t cr = p[1] - 128;
  const std::int32_t cb = p[2] - 128;
  p[0] = clampByte((1000 * y + 1402 * cr) / 1000);
  p[1] = clampByte((1000 * y - 344 * cb - 714 * cr) / 1000);
  p[2] = clampByte((1000 * y + 1772 * cb) / 1000);
}

void toYcbcr(std::uint8_t* p) {
  const std::int32_t r = p[0];
  const std::int32_t g = p[1];
  const std::int32_t b = p[2];
  p[0] = clampByte((299 * r + 587 * g + 114 * b) / 1000);
  p[1] = clampByte((500 * r - 419 * g - 81 * b) / 1000 + 128);
  p[2] = clampByte((500 * b - 169 * r - 331 * g) / 1000 + 128);
}

template <void (*Convert)(std::uint8_t*)>
void convertAll(std::span<std::uint8_t> pixels) {
  const std::size_t whole = pixels.size() - pixels.size() % kPixelSize;
  for (std::size_t i = 0; i < whole; i += kPixelSize) Convert(pixels.data() + i);
}

std::span<std::uint8_t> pixelSpan(std::uint8_t* pixels, int count) {
  if (count <= 0) return {};
  return {pixels, static_cast<std::size_t>(count) * kPixelSize};
}

}  // namespace

void ycbcrToRgb(std::uint8_t* pixels, int count) { convertAll<toRgb>(pixelSpan(pixels, count)); }
void rgbToYcbcr(std::uint8_t* pixels, int count) { convertAll<toYcbcr>(pixelSpan(pixels, count)); }
void ycbcrToRgb(std::span<std::uint8_t> pixels) { convertAll<toRgb>(pixels); }
void rgbToYcbcr(std::span<std::uint8_t> pixels) { convertAll<toYcbcr>(pixels); }

}  // namespace lumquist
