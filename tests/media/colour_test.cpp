#include <lumquist/media/colour.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lumquist {
namespace {

using Pixel = std::array<std::uint8_t, 3>;

struct ColourCase {
  const char* name;
  Pixel in;
  Pixel out;
};

// YCbCr pixels are (Y, Cr, Cb).
constexpr ColourCase kToRgb[] = {
    {"black", {0, 128, 128}, {0, 0, 0}},
    {"white", {255, 128, 128}, {255, 255, 255}},
    // R = -179 and B = -226 before clamping; G = 135.
    {"negative results clamp to 0", {0, 0, 0}, {0, 135, 0}},
    // R = 433 and B = 480 before clamping; G = 120.
    {"results above 255 clamp", {255, 255, 255}, {255, 120, 255}},
    // G = (100000 - 344 * -1 - 714 * 1) / 1000 = 99.63, truncated to 99;
    // R = 101.402 and B = 98.228 truncate likewise.
    {"positive fractions truncate", {100, 129, 127}, {101, 99, 98}},
    // Cr and Cb are not swapped: only Cr moves R, only Cb moves B.
    {"byte 1 is Cr", {100, 228, 128}, {240, 28, 100}},
    {"byte 2 is Cb", {100, 128, 228}, {100, 65, 255}},
};

constexpr ColourCase kToYcbcr[] = {
    {"white", {255, 255, 255}, {255, 128, 128}},
    {"red", {255, 0, 0}, {76, 255, 85}},
    {"blue", {0, 0, 255}, {29, 108, 255}},
    // Cr = -0.419 and Cb = -0.331 truncate to 0 before 128 is added, not to -1.
    {"small negatives truncate toward zero", {0, 1, 0}, {0, 128, 128}},
    {"green", {0, 255, 0}, {149, 22, 44}},
};

TEST(ColourTest, YcbcrToRgbConvertsEachPixel) {
  for (const auto& c : kToRgb) {
    SCOPED_TRACE(c.name);
    Pixel p = c.in;
    ycbcrToRgb(p.data(), 1);
    EXPECT_EQ(p, c.out);
  }
}

TEST(ColourTest, RgbToYcbcrConvertsEachPixel) {
  for (const auto& c : kToYcbcr) {
    SCOPED_TRACE(c.name);
    Pixel p = c.in;
    rgbToYcbcr(p.data(), 1);
    EXPECT_EQ(p, c.out);
  }
}

// A buffer of several pixels is converted pixel by pixel, in place, for
// exactly the count given; the span form stops before a partial pixel.
TEST(ColourTest, ConvertsExactlyTheGivenPixels) {
  std::vector<std::uint8_t> buf = {255, 0, 0, 0, 0, 255, 9, 9, 9};
  rgbToYcbcr(buf.data(), 2);
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{76, 255, 85, 29, 108, 255, 9, 9, 9}));

  std::vector<std::uint8_t> spanned = {0, 128, 128, 255, 128, 128, 7, 7};
  ycbcrToRgb(std::span<std::uint8_t>(spanned));
  EXPECT_EQ(spanned, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 7, 7}));
}

TEST(ColourTest, CountOfZeroOrLessChangesNothing) {
  for (int count : {0, -1, -2147483647 - 1}) {
    SCOPED_TRACE(count);
    std::vector<std::uint8_t> buf = {0, 0, 0, 255, 0, 0};
    const auto before = buf;
    ycbcrToRgb(buf.data(), count);
    rgbToYcbcr(buf.data(), count);
    EXPECT_EQ(buf, before);
  }
}

}  // namespace
}  // namespace lumquist
