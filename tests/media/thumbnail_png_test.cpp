#include <lumquist/media/thumbnail_png.h>

#include <png.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <lumquist/image/digita_image.h>

#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgb;
};

// Decodes with libpng's reader, after checking that the header says 8-bit
// RGB without alpha (IHDR: width, height, bit depth, colour type 2).
Decoded decodePng(const Bytes& png) {
  Decoded d;
  EXPECT_GE(png.size(), 26u);
  if (png.size() < 26) return d;
  EXPECT_EQ(png[24], 8) << "bit depth";
  EXPECT_EQ(png[25], 2) << "colour type";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    ADD_FAILURE() << "libpng: " << image.message;
    return d;
  }
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  image.format = PNG_FORMAT_RGB;
  d.width = image.width;
  d.height = image.height;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "libpng: " << image.message;
  }
  png_image_free(&image);
  return d;
}

ThumbnailLocation located(const Bytes& strip, std::int32_t width, std::int32_t height,
                          std::optional<std::uint16_t> photometric) {
  ThumbnailLocation t;
  t.strip = strip;
  t.width = width;
  t.height = height;
  t.photometric = photometric;
  return t;
}

TEST(ThumbnailPngTest, RgbPixelsAsTheyStand) {
  // Bytes behind width x height x 3 belong to the strip but not to the picture.
  const Bytes pixels = fixtures::rgbPattern(5, 3);
  Bytes strip = pixels;
  strip.insert(strip.end(), {1, 2, 3, 4});
  Bytes png;
  ASSERT_EQ(encodeThumbnailPng(located(strip, 5, 3, kPhotometricRgb), png), RESULT_OK);
  const Decoded d = decodePng(png);
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 3u);
  EXPECT_EQ(d.rgb, pixels);
}

// Samples in the strip's (Y, Cb, Cr) order; the expected RGB worked out by
// hand from the integer conversion. Cb and Cr are apart in the last two
// pixels, so a missed reordering shows.
TEST(ThumbnailPngTest, YcbcrPixelsConverted) {
  const Bytes strip = {
      0,   128, 128,  // black
      255, 128, 128,  // white
      0,   0,   0,    // R and B below 0, clamped
      128, 255, 128,  // Cb high: blue
      128, 128, 255,  // Cr high: red
      77,  85,  255,  // near pure red
  };
  const Bytes rgb = {
      0,   0,   0,    //
      255, 255, 255,  //
      0,   135, 0,    //
      128, 84,  255,  //
      255, 37,  128,  //
      255, 1,   0,    // R = 77 + 178 > 255, G = 77 + 14.792 - 90.678, B = 77 - 76.196
  };
  Bytes png;
  ASSERT_EQ(encodeThumbnailPng(located(strip, 3, 2, kPhotometricYcbcr), png), RESULT_OK);
  const Decoded d = decodePng(png);
  EXPECT_EQ(d.width, 3u);
  EXPECT_EQ(d.height, 2u);
  EXPECT_EQ(d.rgb, rgb);
}

TEST(ThumbnailPngTest, ThumbnailsThatCannotBeWritten) {
  const Bytes strip = fixtures::rgbPattern(4, 3);  // 36 bytes
  struct Case {
    const char* name;
    ThumbnailLocation thumbnail;
    ThumbnailPngFault fault;
  };
  const Case cases[] = {
      {"no colour model", located(strip, 4, 3, std::nullopt), ThumbnailPngFault::colourModel},
      {"black is zero", located(strip, 4, 3, 1), ThumbnailPngFault::colourModel},
      {"palette", located(strip, 4, 3, 3), ThumbnailPngFault::colourModel},
      {"CMYK", located(strip, 4, 3, 5), ThumbnailPngFault::colourModel},
      {"width 0", located(strip, 0, 3, kPhotometricRgb), ThumbnailPngFault::noSize},
      {"height 0", located(strip, 4, 0, kPhotometricYcbcr), ThumbnailPngFault::noSize},
      {"one byte short", located(strip, 4, 3, kPhotometricRgb), ThumbnailPngFault::shortStrip},
      {"the largest size of IFD1", located(strip, 65535, 65535, kPhotometricYcbcr), ThumbnailPngFault::shortStrip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbnailLocation t = c.thumbnail;
    if (c.fault == ThumbnailPngFault::shortStrip && t.width == 4) t.strip = t.strip.first(35);
    EXPECT_EQ(thumbnailPngFault(t), c.fault);
    Bytes png = {7};
    EXPECT_EQ(encodeThumbnailPng(t, png), ERR_BAD_DATA_FORMAT);
    EXPECT_EQ(png, Bytes{7});  // untouched
  }
  EXPECT_EQ(thumbnailPngFault(located(strip, 4, 3, kPhotometricRgb)), ThumbnailPngFault::none);
}

// From a whole file, in both TIFF byte orders: the colour model comes from IFD1.
TEST(ThumbnailPngTest, ImageSavesThePng) {
  const Bytes ycc = {0, 128, 128, 255, 128, 128};
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    fixtures::DigitaFileRecipe recipe;
    recipe.tiffOrder = order;
    recipe.adjustExif = [&](fixtures::ExifBuilder& x) { x.thumbnail(2, 1, ycc, kPhotometricYcbcr); };
    DigitaImage image;
    ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile(recipe).bytes, "photo.jpg"), RESULT_OK);
    ThumbnailLocation t;
    ASSERT_EQ(locateThumbnail(image.markerBlock(), t), RESULT_OK);
    EXPECT_EQ(t.photometric, kPhotometricYcbcr);

    fixtures::TempDir dir;
    ASSERT_EQ(image.saveThumbnailPng(dir.file("photo_t.png"), CreateMode::exclusive), RESULT_OK);
    const Decoded d = decodePng(*dir.readFile("photo_t.png"));
    EXPECT_EQ(d.rgb, (Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(image.saveThumbnailPng(dir.file("photo_t.png"), CreateMode::exclusive), RESULT_OUTPUT_EXISTS);
  }
}

TEST(ThumbnailPngTest, NoFileWhenThereIsNoPng) {
  fixtures::TempDir dir;
  DigitaImage image;
  EXPECT_EQ(image.saveThumbnailPng(dir.file("never_t.png")), ERR_NOT_LOADED);

  fixtures::DigitaFileRecipe recipe;
  recipe.adjustExif = [](fixtures::ExifBuilder& x) { x.thumbnail(4, 3, fixtures::rgbPattern(4, 3), 1); };
  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile(recipe).bytes, "grey.jpg"), RESULT_OK);
  EXPECT_EQ(image.saveThumbnailPng(dir.file("grey_t.png")), ERR_BAD_DATA_FORMAT);

  recipe = {};
  recipe.withThumbnail = false;
  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile(recipe).bytes, "bare.jpg"), RESULT_OK);
  EXPECT_EQ(image.saveThumbnailPng(dir.file("bare_t.png")), ERR_APP_MARKERS_CORRUPT);
  EXPECT_TRUE(dir.listFiles().empty());
}

}  // namespace
}  // namespace lumquist
