// The primary image and the screen nail with the photo's EXIF segment
// carried: every byte against a file built for the purpose, and the screen
// nail's copy against the segment a camera would have written for a picture
// of the screen nail's size.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <lumquist/image/digita_image.h>

#include "fixtures/digita_file.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

namespace fx = fixtures;
using fx::Bytes;

const char* orderName(Endian order) { return order == Endian::little ? "II" : "MM"; }

TEST(ExifOutputs, CarryTheFilesSegmentByteForByteInEitherOrder) {
  for (const Endian order : {Endian::little, Endian::big}) {
    for (const std::uint16_t type : {fx::kTiffShort, fx::kTiffLong}) {
      SCOPED_TRACE(testing::Message() << orderName(order) << (type == fx::kTiffShort ? " SHORT" : " LONG"));
      fx::DigitaFileRecipe base;
      base.tiffOrder = order;
      // Larger than the head a load reads: a primary image left in the file is copied from it.
      base.primaryBody.insert(base.primaryBody.end() - 2, 100'000, 0x5A);
      const fx::DigitaFileRecipe recipe = fx::withImageSize(base, 640, 480, type);
      const fx::DigitaFile photo = fx::buildDigitaFile(recipe);
      // The screen nail is 8 x 8 pixels, by its frame header and by its properties.
      const Bytes screenNailApp1 = fx::buildDigitaFile(fx::withImageSize(recipe, 8, 8, type)).app1;
      ASSERT_NE(screenNailApp1, photo.app1);
      const Bytes primary = fx::behindStartOfImage(photo.app1, photo.expectedPrimary);
      const Bytes screenNail = fx::behindStartOfImage(screenNailApp1, photo.expectedScreenNail);

      fx::TempDir dir;
      const Bytes input = dir.writeFile("photo.jpg", photo.bytes);
      const std::string path = (dir.path() / "photo.jpg").string();
      const auto expectBoth = [&](DigitaImage& image) {
        EXPECT_EQ(Bytes(image.exifSegment().begin(), image.exifSegment().end()), photo.app1);
        ASSERT_EQ(image.savePrimaryImageWithExif((dir.path() / "p.jpg").string(), CreateMode::replace), RESULT_OK);
        ASSERT_EQ(image.saveScreenNailWithExif((dir.path() / "s.jpg").string(), CreateMode::replace), RESULT_OK);
        EXPECT_EQ(dir.readFile("p.jpg"), primary);
        EXPECT_EQ(dir.readFile("s.jpg"), screenNail);
        // The copy was changed, not the segment the image holds.
        EXPECT_EQ(Bytes(image.exifSegment().begin(), image.exifSegment().end()), photo.app1);
      };
      DigitaImage image;
      ASSERT_EQ(image.loadFromBytes(photo.bytes, "photo.jpg"), RESULT_OK);
      expectBoth(image);
      ASSERT_EQ(image.load(path, PrimaryImageRead::atLoad), RESULT_OK);
      expectBoth(image);
      ASSERT_EQ(image.load(path, PrimaryImageRead::onDemand), RESULT_OK);
      expectBoth(image);
      EXPECT_EQ(dir.readFile("photo.jpg"), input);
    }
  }
}

// The frame header a decoder reads gives the screen nail's size; the
// FlashPix properties only where there is no frame header to read.
TEST(ExifOutputs, TheScreenNailTakesTheSizeOfItsFrameHeader) {
  const Bytes progressive = fx::JpegBuilder{}
                                .soi()
                                .app0Jfif()
                                .com("a comment")
                                .raw({0xFF, 0xFF})  // fill bytes before a marker
                                .segment(0xC4, fx::filler(20))
                                .segment(0xC2, Bytes{8, 0x00, 75, 0x01, 0x2C, 1, 1, 0x11, 0})
                                .scan()
                                .eoi()
                                .bytes();
  const Bytes frameless = fx::JpegBuilder{}.soi().com("no frame").eoi().bytes();
  struct Case {
    const char* name;
    Bytes jpeg;
    std::uint32_t propertyWidth, propertyHeight;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"properties agree", fx::minimalJpeg(), 8, 8, 8, 8},
      {"properties disagree: the frame header wins", fx::minimalJpeg(), 320, 240, 8, 8},
      {"behind APP0, a comment, fill bytes and a table", progressive, 320, 240, 300, 75},
      {"no frame header: the properties", frameless, 320, 240, 320, 240},
  };
  for (const Endian order : {Endian::little, Endian::big}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << orderName(order) << ": " << c.name);
      fx::DigitaFileRecipe base;
      base.tiffOrder = order;
      base.screenNailJpeg = c.jpeg;
      base.screenNailWidth = c.propertyWidth;
      base.screenNailHeight = c.propertyHeight;
      const fx::DigitaFileRecipe recipe = fx::withImageSize(base, 1024, 768);
      const fx::DigitaFile photo = fx::buildDigitaFile(recipe);
      const Bytes app1 = fx::buildDigitaFile(fx::withImageSize(recipe, c.width, c.height)).app1;

      DigitaImage image;
      ASSERT_EQ(image.loadFromBytes(photo.bytes, "photo.jpg"), RESULT_OK);
      fx::TempDir dir;
      ASSERT_EQ(image.saveScreenNailWithExif((dir.path() / "s.jpg").string()), RESULT_OK);
      EXPECT_EQ(dir.readFile("s.jpg"), fx::behindStartOfImage(app1, c.jpeg));
    }
  }
}

TEST(ExifOutputs, NothingToCarryGivesTheSavesFailureAndNoFile) {
  fx::TempDir dir;
  const std::string p = (dir.path() / "p.jpg").string();
  const std::string s = (dir.path() / "s.jpg").string();
  DigitaImage image;
  EXPECT_EQ(image.savePrimaryImageWithExif(p), ERR_NOT_LOADED);
  EXPECT_EQ(image.saveScreenNailWithExif(s), ERR_NOT_LOADED);
  EXPECT_TRUE(image.exifSegment().empty());

  fx::DigitaFileRecipe recipe;
  recipe.withScreenNail = false;
  ASSERT_EQ(image.loadFromBytes(fx::buildDigitaFile(recipe).bytes, "photo.jpg"), RESULT_OK);
  EXPECT_EQ(image.saveScreenNailWithExif(s), ERR_NO_SCREEN_NAIL_ENTRY);
  EXPECT_FALSE(dir.readFile("s.jpg"));
}

}  // namespace
}  // namespace lumquist
