/*
 * Exercises loading a photo into DigitaImage, from a file or from bytes, and what the object then
 * offers: the marker block, the APP1 view, the primary image and the audio flag. Small files put
 * together from segments cover single rules, and complete ones from buildDigitaFile cover the
 * whole path. Several tests load a good photo before the call under test, so that state left over
 * from it would show.
 */
#include "container/digita_image.h"

#include <gtest/gtest.h>

#include <set>

#include "fixtures/digita_file.h"
#include "fixtures/temp_dir.h"
#include "test_bytes.h"

namespace lumquist {
namespace {

using test::Bytes;
using test::operator+;
using test::filler;
using test::segment;

// APP0, the Digita APP1 and a contents list of `entries` entries (none when negative).
Bytes digitaBlock(int entries = 5, bool little = true) {
  // The block starts with APP0, without the FF D8 that opens a JPEG file, so it lies at offset 2
  // in what jpegFile returns.
  Bytes block = segment(0xE0, filler(5)) + test::digitaApp1(little);
  // A count of 0 still adds a list, one without entries, while a negative count leaves out both
  // FlashPix segments.
  if (entries >= 0) block = block + test::flashPix(1, static_cast<std::uint16_t>(entries)) + test::flashPix(2, 1);
  return block;
}

// Describes the state shared by a new object, a cleared one and one whose load failed.
void expectEmpty(const DigitaImage& image) {
  EXPECT_FALSE(image.isLoaded());
  EXPECT_FALSE(image.hasAudio());
  EXPECT_TRUE(image.sourcePath().empty());
  EXPECT_TRUE(image.markerBlock().empty());
  EXPECT_TRUE(image.app1Segment().empty());
  static const std::uint8_t stale[1] = {1};
  // The view starts with one byte in it, so finding it empty afterwards proves that the failed
  // call reset its output argument.
  ByteView primary(stale);
  EXPECT_EQ(image.getPrimaryImage(primary), ERR_NOT_LOADED);
  EXPECT_TRUE(primary.empty());
}

TEST(DigitaImage, ClearOnAnEmptyObjectFails) {
  DigitaImage image;
  EXPECT_EQ(image.clear(), ERR_NOT_LOADED);
  expectEmpty(image);
  const Bytes file = test::jpegFile(digitaBlock());
  ASSERT_EQ(image.loadFromBytes(ByteView(file), "a.jpg"), RESULT_OK);
  EXPECT_EQ(image.clear(), RESULT_OK);
  expectEmpty(image);
  // A second clear fails like one on a new object, so clear succeeds only when there is something
  // to drop.
  EXPECT_EQ(image.clear(), ERR_NOT_LOADED);
}

TEST(DigitaImage, LoadKeepsBlockApp1AndPrimaryImage) {
  fixtures::TempDir dir;
  const Bytes block = digitaBlock();
  const Bytes file = test::jpegFile(block);
  const std::string path = dir.file("photo.jpg");
  fixtures::writeFile(path, file);

  DigitaImage image;
  ASSERT_EQ(image.load(path), RESULT_OK);
  EXPECT_TRUE(image.isLoaded());
  EXPECT_EQ(image.sourcePath(), path);
  EXPECT_EQ(test::bytesOf(image.markerBlock()), block);
  // The APP1 view runs from its marker to the block end.
  const std::size_t app1At = 2 + 5 + 2;
  // Comparing pointers shows that the APP1 view lies within the marker block and has no storage of
  // its own.
  EXPECT_EQ(image.app1Segment().data(), image.markerBlock().data() + app1At);
  EXPECT_EQ(image.app1Segment().size(), block.size() - app1At);
  // N - E + 2 bytes: FF D8 and the file from the block end on.
  ByteView primary;
  ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
  // E is the block's end in the file, with 2 added for FF D8. In a file of 1000 bytes with a block
  // of 598, E is 600 and the primary image has 402 bytes.
  const std::size_t end = 2 + block.size();
  EXPECT_EQ(primary.size(), file.size() - end + 2);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(test::bytesOf(primary), (Bytes{0xFF, 0xD8} + Bytes(file.begin() + static_cast<long>(end), file.end())));
}

TEST(DigitaImage, AudioComesFromTheContentsListCount) {
  struct Case {
    int entries;
    bool audio;
  };
  // Five entries are the threshold: 4 gives no audio, 5 and 6 do. An empty list and a missing one
  // count as no audio, and the load still succeeds.
  for (const Case c : {Case{4, false}, Case{5, true}, Case{6, true}, Case{0, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.entries);
    const Bytes file = test::jpegFile(digitaBlock(c.entries));
    DigitaImage image;
    ASSERT_EQ(image.loadFromBytes(ByteView(file), "a.jpg"), RESULT_OK);
    EXPECT_EQ(image.hasAudio(), c.audio);
  }
}

TEST(DigitaImage, FailedLoadsLeaveTheObjectEmpty) {
  fixtures::TempDir dir;
  const Bytes good = test::jpegFile(digitaBlock(5));
  Bytes notDigita = test::digitaApp1(false);
  // An exclusive or with 1 changes the byte whatever it held, so the record cannot match by
  // chance.
  notDigita[test::DigitaApp1::kMakerNote + 7] ^= 1;  // imageInfoSize no longer matches
  struct Case {
    const char* name;
    Bytes file;
    ResultCode code;
  };
  const Case cases[] = {
      {"no APP1", test::jpegFile(segment(0xE0, filler(4)) + test::flashPix(1, 5)), ERR_APP1_MARKER_NULL},
      {"EXIF without a Digita record", test::jpegFile(segment(0xE0, filler(4)) + notDigita), ERR_NOT_DIGITA_IMAGE},
      {"no APP segments", test::jpegFile({}), ERR_NO_APP_MARKERS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("bad.jpg");
    fixtures::writeFile(path, c.file);
    DigitaImage image;
    // The object first holds a photo with sound, so expectEmpty would catch a block, path or audio
    // flag that survived the failed load.
    ASSERT_EQ(image.loadFromBytes(ByteView(good), "good.jpg"), RESULT_OK);
    EXPECT_EQ(image.load(path), c.code);
    expectEmpty(image);
  }
}

TEST(DigitaImage, LoadingAMissingFileAfterAGoodOneEmptiesTheObject) {
  fixtures::TempDir dir;
  const std::string path = dir.file("photo.jpg");
  fixtures::writeFile(path, test::jpegFile(digitaBlock(5)));
  DigitaImage image;
  ASSERT_EQ(image.load(path), RESULT_OK);
  // Confirms that the flag was set, otherwise its absence after the failed load would prove
  // nothing.
  ASSERT_TRUE(image.hasAudio());
  EXPECT_EQ(image.load(dir.file("missing.jpg")), ERR_CANT_OPEN);
  expectEmpty(image);
}

TEST(DigitaImage, ASecondLoadReplacesTheFirst) {
  const Bytes first = test::jpegFile(digitaBlock(5, true));
  // This file differs in byte order and has only 2 entries, so an audio flag or block kept from
  // the first load would be noticed. No clear is needed between the loads.
  const Bytes second = test::jpegFile(digitaBlock(2, false));
  DigitaImage image;
  ASSERT_EQ(image.loadFromBytes(ByteView(first), "one.jpg"), RESULT_OK);
  ASSERT_EQ(image.loadFromBytes(ByteView(second), "two.jpg"), RESULT_OK);
  EXPECT_EQ(image.sourcePath(), "two.jpg");
  EXPECT_FALSE(image.hasAudio());
  EXPECT_EQ(test::bytesOf(image.markerBlock()), digitaBlock(2, false));
}

TEST(DigitaImage, SavePrimaryImage) {
  fixtures::TempDir dir;
  const Bytes file = test::jpegFile(digitaBlock());
  DigitaImage image;
  EXPECT_EQ(image.savePrimaryImage(dir.file("early.jpg")), ERR_NOT_LOADED);
  ASSERT_EQ(image.loadFromBytes(ByteView(file), "a.jpg"), RESULT_OK);
  // The parent directory does not exist. The listing after it shows that neither this attempt nor
  // the one before loading left a file behind.
  EXPECT_EQ(image.savePrimaryImage(dir.file("missing/a_p.jpg")), ERR_CANT_OPEN);
  EXPECT_TRUE(dir.listFiles().empty());

  ASSERT_EQ(image.savePrimaryImage(dir.file("a_p.jpg"), CreateMode::exclusive), RESULT_OK);
  ByteView primary;
  ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
  EXPECT_EQ(fixtures::readFile(dir.file("a_p.jpg")), test::bytesOf(primary));
  // The same exclusive call succeeded a few lines above, and only the file it created makes this
  // one fail.
  EXPECT_EQ(image.savePrimaryImage(dir.file("a_p.jpg"), CreateMode::exclusive), ERR_OUTPUT_EXISTS);
}

TEST(DigitaImage, LoadsACompleteDigitaFile) {
  fixtures::TempDir dir;
  // Runs both byte orders with and without sound, four files in all, each written to the same path
  // before a new object loads it.
  for (const Endian order : {Endian::little, Endian::big}) {
    for (const bool audio : {true, false}) {
      SCOPED_TRACE(testing::Message() << (order == Endian::little ? "II" : "MM") << (audio ? " with" : " without")
                                      << " sound");
      fixtures::DigitaFileRecipe recipe;
      recipe.tiffOrder = order;
      recipe.withAudio = audio;
      const fixtures::DigitaFile file = fixtures::buildDigitaFile(recipe);
      const std::string path = dir.file("photo.jpg");
      fixtures::writeFile(path, ByteView(file.bytes));
      DigitaImage image;
      ASSERT_EQ(image.load(path), RESULT_OK);
      EXPECT_EQ(test::bytesOf(image.markerBlock()), file.markerBlock);
      // app1Offset counts from the start of the file and the block begins at 2, so subtracting 2
      // gives the position within the block.
      EXPECT_EQ(image.app1Segment().data(), image.markerBlock().data() + (file.app1Offset - 2));
      EXPECT_EQ(image.app1Segment().size(), file.markerBlock.size() - (file.app1Offset - 2));
      ByteView primary;
      ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
      EXPECT_EQ(test::bytesOf(primary), file.expectedPrimary);
      EXPECT_EQ(image.hasAudio(), audio);
    }
  }
}

// Every prefix of a good file loads to the result the walk defines: no
// marker block until the marker behind it has arrived whole, then success
// with the primary image cut where the file was.
TEST(DigitaImage, EveryPrefixOfAGoodFileLoadsToADefinedResult) {
  for (const Endian order : {Endian::little, Endian::big}) {
    fixtures::DigitaFileRecipe recipe;
    recipe.tiffOrder = order;
    const fixtures::DigitaFile file = fixtures::buildDigitaFile(recipe);
    const std::size_t end = 2 + file.markerBlock.size();
    // One object serves all prefixes, so the first success comes after many failed loads and must
    // not be disturbed by them.
    DigitaImage image;
    for (std::size_t n = 0; n <= file.bytes.size(); ++n) {
      SCOPED_TRACE(n);
      const ResultCode code = image.loadFromBytes(ByteView(file.bytes).first(n), "cut.jpg");
      // The block counts as finished only when the two bytes of the next marker are there. With
      // end at 600, a prefix of 601 bytes fails and one of 602 loads, with a primary image of 4
      // bytes: FF D8 and that marker.
      if (n < end + 2) {
        // ASSERT ends the test at the first wrong prefix, where EXPECT could repeat the failure
        // for each longer one.
        ASSERT_EQ(code, ERR_NO_APP_MARKERS);
        ASSERT_FALSE(image.isLoaded());
        continue;
      }
      ASSERT_EQ(code, RESULT_OK);
      ByteView primary;
      ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
      ASSERT_EQ(primary.size(), n - end + 2);
      // Any prefix that loads holds the whole marker block and with it the contents list, so the
      // audio flag does not depend on where the file was cut.
      ASSERT_TRUE(image.hasAudio());
    }
  }
}

}  // namespace
}  // namespace lumquist
