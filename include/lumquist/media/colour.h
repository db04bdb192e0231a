#pragma once

// In-place conversion of 3-byte pixels between YCbCr and RGB, in integer
// arithmetic with coefficients scaled by 1000 (ITU-R BT.601 / JFIF). Each
// division truncates toward zero and each result is clamped to 0..255.
//
// RGB pixels are (R, G, B). YCbCr pixels are (Y, Cr, Cb): byte 1 holds Cr
// and byte 2 holds Cb, not the common Y, Cb, Cr order.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <span>

namespace lumquist {

// Convert the first `count` pixels; a count of 0 or less converts nothing.
void ycbcrToRgb(std::uint8_t* pixels, int count);
void rgbToYcbcr(std::uint8_t* pixels, int count);

// Convert every whole pixel of the span; a trailing partial pixel is left alone.
void ycbcrToRgb(std::span<std::uint8_t> pixels);
void rgbToYcbcr(std::span<std::uint8_t> pixels);

}  // namespace lumquist
