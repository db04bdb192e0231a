/*
 * Checks what a DigitaImage holds and returns after loads, failed loads, saves and clear, using
 * files that the fixtures build. The first tests join small marker blocks by hand with
 * digitaBlock; later ones use buildDigitaFile, which returns the parts to expect along with the
 * file's bytes. The second half turns on kHeadReadSize: when a file is larger than the head, an
 * on-demand load leaves the primary image in the open file until it is asked for. extract gathers
 * an image's answers into one value, so that loads by different routes can be compared.
 */
#include <lumquist/image/digita_image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <lumquist/container/marker_block.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

#include "container/unread_primary_image.h"
#include "fixtures/digita_file.h"
#include "fixtures/exact_copies.h"
#include "fixtures/temp_dir.h"
#include "fixtures/flashpix.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/minimal_app1.h"
#include "fixtures/segments.h"
#include "platform/path_style.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::filler;
using fixtures::operator+;
using fixtures::segment;

// APP0, the Digita APP1 and a contents list of `entries` entries (none when negative).
Bytes digitaBlock(int entries = 5, Endian order = Endian::little) {
  // APP0 takes 9 bytes: 2 for the marker, 2 for the length field and 5 of payload.
  // LoadKeepsBlockApp1AndPrimaryImage counts on that to find the APP1.
  Bytes block = segment(0xE0, filler(5)) + fixtures::minimalApp1(order);
  if (entries >= 0) block = block + fixtures::flashPixSegment(1, static_cast<std::uint16_t>(entries)) + fixtures::flashPixSegment(2, 1);
  return block;
}

// The state shared by a new object, a cleared one and one whose load failed. Tests call it after
// each of these, so a field left over from an earlier load shows up here.
void expectEmpty(const DigitaImage& image) {
  EXPECT_FALSE(image.isLoaded());
  EXPECT_FALSE(image.hasAudio());
  EXPECT_TRUE(image.sourcePath().empty());
  EXPECT_TRUE(image.markerBlock().empty());
  EXPECT_TRUE(image.app1Segment().empty());
  static const std::uint8_t stale[1] = {1};
  // Starts as a view of one byte, so the last check proves that a failing getPrimaryImage empties
  // the caller's view and does not just leave it alone.
  ByteView primary(stale);
  EXPECT_EQ(image.getPrimaryImage(primary), ERR_NOT_LOADED);
  EXPECT_TRUE(primary.empty());
}

// clear succeeds only when there is something to drop: it fails on the new object, succeeds after
// the load and fails again when repeated.
TEST(DigitaImage, ClearOnAnEmptyObjectFails) {
  DigitaImage image;
  EXPECT_EQ(image.clear(), ERR_NOT_LOADED);
  expectEmpty(image);
  const Bytes file = fixtures::jpegAround(digitaBlock());
  ASSERT_EQ(image.loadFromBytes(ByteView(file), "a.jpg"), RESULT_OK);
  EXPECT_EQ(image.clear(), RESULT_OK);
  expectEmpty(image);
  EXPECT_EQ(image.clear(), ERR_NOT_LOADED);
}

TEST(DigitaImage, LoadKeepsBlockApp1AndPrimaryImage) {
  fixtures::TempDir dir;
  const Bytes block = digitaBlock();
  const Bytes file = fixtures::jpegAround(block);
  const std::string path = dir.file("photo.jpg");
  fixtures::writeFile(path, file);

  DigitaImage image;
  ASSERT_EQ(image.load(path), RESULT_OK);
  EXPECT_TRUE(image.isLoaded());
  EXPECT_EQ(image.sourcePath(), path);
  EXPECT_EQ(fixtures::bytesOf(image.markerBlock()), block);
  // The APP1 view runs from its marker to the block end.
  const std::size_t app1At = 2 + 5 + 2;
  EXPECT_EQ(image.app1Segment().data(), image.markerBlock().data() + app1At);
  EXPECT_EQ(image.app1Segment().size(), block.size() - app1At);
  // N - E + 2 bytes: FF D8 and the file from the block end on.
  ByteView primary;
  ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
  // The block starts behind the two bytes of FF D8, so its end in the file is 2 more than its
  // size.
  const std::size_t end = 2 + block.size();
  EXPECT_EQ(primary.size(), file.size() - end + 2);
  EXPECT_EQ(fixtures::bytesOf(primary), (Bytes{0xFF, 0xD8} + Bytes(file.begin() + static_cast<long>(end), file.end())));
}

// The count alone decides, with the other segments the same each time: 4 entries mean no sound, 5
// and 6 mean sound. A list of 0 entries and a missing list (-1) still load, without sound.
TEST(DigitaImage, AudioComesFromTheContentsListCount) {
  struct Case {
    int entries;
    bool audio;
  };
  for (const Case c : {Case{4, false}, Case{5, true}, Case{6, true}, Case{0, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.entries);
    const Bytes file = fixtures::jpegAround(digitaBlock(c.entries));
    DigitaImage image;
    ASSERT_EQ(image.loadFromBytes(ByteView(file), "a.jpg"), RESULT_OK);
    EXPECT_EQ(image.hasAudio(), c.audio);
  }
}

TEST(DigitaImage, FailedLoadsLeaveTheObjectEmpty) {
  fixtures::TempDir dir;
  const Bytes good = fixtures::jpegAround(digitaBlock(5));
  Bytes notDigita = fixtures::minimalApp1(Endian::big);
  // Flipping one bit keeps the segment an APP1, so the load gets past the marker search and fails
  // at the Digita check, with a different code from the first case.
  notDigita[fixtures::MinimalApp1::kMakerNote + 7] ^= 1;  // imageInfoSize no longer matches
  struct Case {
    const char* name;
    Bytes file;
    ResultCode code;
  };
  const Case cases[] = {
      {"no APP1", fixtures::jpegAround(segment(0xE0, filler(4)) + fixtures::flashPixSegment(1, 5)), ERR_APP1_MARKER_NULL},
      {"EXIF without a Digita record", fixtures::jpegAround(segment(0xE0, filler(4)) + notDigita), ERR_NOT_DIGITA_IMAGE},
      {"no APP segments", fixtures::jpegAround({}), ERR_NO_APP_MARKERS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("bad.jpg");
    fixtures::writeFile(path, c.file);
    DigitaImage image;
    // The good file has sound and a primary image, so the failing load that follows has something
    // to wipe. On a new object expectEmpty would pass even if a failed load cleaned up nothing.
    ASSERT_EQ(image.loadFromBytes(ByteView(good), "good.jpg"), RESULT_OK);
    EXPECT_EQ(image.load(path), c.code);
    expectEmpty(image);
  }
}

TEST(DigitaImage, LoadingAMissingFileAfterAGoodOneEmptiesTheObject) {
  fixtures::TempDir dir;
  const std::string path = dir.file("photo.jpg");
  fixtures::writeFile(path, fixtures::jpegAround(digitaBlock(5)));
  DigitaImage image;
  ASSERT_EQ(image.load(path), RESULT_OK);
  ASSERT_TRUE(image.hasAudio());
  // Here the failure comes from opening the file, before there are any bytes to parse, and the
  // earlier image must be gone all the same.
  EXPECT_EQ(image.load(dir.file("missing.jpg")), ERR_CANT_OPEN);
  expectEmpty(image);
}

TEST(DigitaImage, ASecondLoadReplacesTheFirst) {
  const Bytes first = fixtures::jpegAround(digitaBlock(5, Endian::little));
  // Differs from the first in byte order and in having 2 entries instead of 5, so sound must go
  // from present to absent and the block must change.
  const Bytes second = fixtures::jpegAround(digitaBlock(2, Endian::big));
  DigitaImage image;
  ASSERT_EQ(image.loadFromBytes(ByteView(first), "one.jpg"), RESULT_OK);
  ASSERT_EQ(image.loadFromBytes(ByteView(second), "two.jpg"), RESULT_OK);
  EXPECT_EQ(image.sourcePath(), "two.jpg");
  EXPECT_FALSE(image.hasAudio());
  EXPECT_EQ(fixtures::bytesOf(image.markerBlock()), digitaBlock(2, Endian::big));
}

TEST(DigitaImage, SavePrimaryImage) {
  fixtures::TempDir dir;
  const Bytes file = fixtures::jpegAround(digitaBlock());
  DigitaImage image;
  EXPECT_EQ(image.savePrimaryImage(dir.file("early.jpg")), ERR_NOT_LOADED);
  ASSERT_EQ(image.loadFromBytes(ByteView(file), "a.jpg"), RESULT_OK);
  // The directory does not exist. The save must fail without leaving anything behind, which the
  // empty listing confirms.
  EXPECT_EQ(image.savePrimaryImage(dir.file("missing/a_p.jpg")), ERR_CANT_OPEN);
  EXPECT_TRUE(dir.listFiles().empty());

  ASSERT_EQ(image.savePrimaryImage(dir.file("a_p.jpg"), CreateMode::exclusive), RESULT_OK);
  ByteView primary;
  ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
  EXPECT_EQ(fixtures::readFile(dir.file("a_p.jpg")), fixtures::bytesOf(primary));
  // The file from the save above is still there, and exclusive mode refuses to replace it. This
  // has its own result code, apart from ERR_CANT_OPEN.
  EXPECT_EQ(image.savePrimaryImage(dir.file("a_p.jpg"), CreateMode::exclusive), RESULT_OUTPUT_EXISTS);
}

TEST(DigitaImage, LoadsACompleteDigitaFile) {
  fixtures::TempDir dir;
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
      EXPECT_EQ(fixtures::bytesOf(image.markerBlock()), file.markerBlock);
      // app1Offset counts from the start of the file and the block from behind FF D8, hence the 2
      // taken off.
      EXPECT_EQ(image.app1Segment().data(), image.markerBlock().data() + (file.app1Offset - 2));
      EXPECT_EQ(image.app1Segment().size(), file.markerBlock.size() - (file.app1Offset - 2));
      ByteView primary;
      ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
      EXPECT_EQ(fixtures::bytesOf(primary), file.expectedPrimary);
      EXPECT_EQ(image.hasAudio(), audio);
    }
  }
}

TEST(DigitaImage, CaptureTimeComesFromTheLoadedFilesExif) {
  DigitaImage image;
  // Given a value first, because the two ways of having no time differ: a call on an empty object
  // leaves the caller's value as it was, while a loaded file without a date resets it.
  std::optional<CaptureTime> time = parseExifDateTime("2000:01:01 00:00:00");
  EXPECT_EQ(image.getCaptureTime(time), ERR_NOT_LOADED);
  EXPECT_TRUE(time.has_value());

  fixtures::DigitaFileRecipe recipe;
  recipe.adjustExif = [](fixtures::ExifBuilder& e) {
    e.exifField(fixtures::asciiField(kTagDateTimeOriginal, "1999:01:27 12:13:14"));
  };
  const fixtures::DigitaFile dated = fixtures::buildDigitaFile(recipe);
  ASSERT_EQ(image.loadFromBytes(ByteView(dated.bytes), "dated.jpg"), RESULT_OK);
  ASSERT_EQ(image.getCaptureTime(time), RESULT_OK);
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(isoDateTime(*time), "1999-01-27T12:13:14");

  const fixtures::DigitaFile undated = fixtures::buildDigitaFile();
  ASSERT_EQ(image.loadFromBytes(ByteView(undated.bytes), "undated.jpg"), RESULT_OK);
  // time still holds the 1999 date on the way in. A photo without a date is a success, so the
  // result code does not tell the caller; the empty optional does.
  ASSERT_EQ(image.getCaptureTime(time), RESULT_OK);
  EXPECT_FALSE(time.has_value());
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
    // One object takes all the prefixes of a file, so a short prefix must also come out right when
    // the load before it succeeded.
    DigitaImage image;
    fixtures::forEachExactPrefix(file.bytes, [&](ByteView prefix) {
      // A failed ASSERT returns from this lambda only, not from the test, so without this check
      // the walk would go on and could fail again for each remaining prefix.
      if (testing::Test::HasFatalFailure()) return;  // one failure says it
      const std::size_t n = prefix.size();
      SCOPED_TRACE(n);
      const ResultCode code = image.loadFromBytes(prefix, "cut.jpg");
      // The block's end is known only once the two bytes of the next marker are there. At n = end
      // + 1 the load still fails; at n = end + 2 it succeeds with a primary image of 4 bytes, FF
      // D8 and that marker.
      if (n < end + 2) {
        ASSERT_EQ(code, ERR_NO_APP_MARKERS);
        ASSERT_FALSE(image.isLoaded());
        return;
      }
      ASSERT_EQ(code, RESULT_OK);
      ByteView primary;
      ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
      ASSERT_EQ(primary.size(), n - end + 2);
      // The contents list lies in the marker block, so sound is reported however short the primary
      // image is cut.
      ASSERT_TRUE(image.hasAudio());
    });
  }
}

// --- the primary image read on demand

// A primary image's body of `size` bytes that begins with a DQT and ends with `last`.
Bytes bodyOf(std::size_t size, const Bytes& last = {0xFF, 0xD9}) {
  const Bytes dqt = segment(0xDB, filler(64, 0x11));
  return dqt + filler(size - dqt.size() - last.size(), 0x5A) + last;
}

// A Digita file whose primary image lies mostly beyond the head.
fixtures::DigitaFile largeFile(const Bytes& last = {0xFF, 0xD9}) {
  fixtures::DigitaFileRecipe recipe;
  // Three heads long, so a single head read cannot hold it, whatever the marker block in front
  // takes up.
  recipe.primaryBody = bodyOf(3 * kHeadReadSize, last);
  return fixtures::buildDigitaFile(recipe);
}

// Everything a loaded image gives, each view's bytes copied.
struct Extracted {
  Bytes block;
  std::ptrdiff_t app1 = 0;
  bool audioPresent = false;
  std::uint64_t primaryLength = 0;
  bool endsWithEoi = false;
  std::string report;
  Bytes thumbnail, screenNail, audio, primary;
  ResultCode thumbnailCode = 0, screenNailCode = 0, audioCode = 0;

  bool operator==(const Extracted&) const = default;
};

// The primary image is asked for last, so that the rest works from the head.
Extracted extract(DigitaImage& image) {
  Extracted e;
  e.block = fixtures::bytesOf(image.markerBlock());
  e.app1 = image.app1Segment().data() - image.markerBlock().data();
  e.audioPresent = image.hasAudio();
  e.primaryLength = image.primaryImageLength();
  // Asked before getPrimaryImage, so for an on-demand load the answer must come without the body
  // having been handed out.
  EXPECT_EQ(image.primaryImageEndsWithEoi(e.endsWithEoi), RESULT_OK);
  ImageInfo info;
  // When getImageInfo fails the report stays empty, which then differs from the report of an image
  // where it worked.
  if (image.getImageInfo(info) == RESULT_OK) e.report = formatImageInfo(info, ReportForm::text);
  ByteView view;
  std::int32_t height = 0;
  std::int32_t width = 0;
  // view is used again for each part, so its bytes are copied before the next call. height and
  // width are only there for the call and are not compared.
  e.thumbnailCode = image.getThumbnail(view, height, width);
  e.thumbnail = fixtures::bytesOf(view);
  e.screenNailCode = image.getScreenNail(view, height, width);
  e.screenNail = fixtures::bytesOf(view);
  e.audioCode = image.getAudio(view);
  e.audio = fixtures::bytesOf(view);
  // Kept from before the read: a caller may hold this view across getPrimaryImage, so the block
  // must not move when the body is brought in.
  const ByteView block = image.markerBlock();
  EXPECT_EQ(image.getPrimaryImage(view), RESULT_OK);
  e.primary = fixtures::bytesOf(view);
  // Reading the primary image moves nothing handed out before.
  EXPECT_EQ(image.markerBlock().data(), block.data());
  return e;
}

TEST(DigitaImage, LoadingAFileGivesWhatLoadingItsBytesGives) {
  struct Case {
    const char* name;
    fixtures::DigitaFile file;
  };
  fixtures::DigitaFileRecipe longNote;
  longNote.soundNote = fixtures::toneWave(40.0, 8000);  // 320 KB: a block of several heads
  // A segment's length field has 16 bits and cannot go past 65535, so the note has to be split. At
  // 60000 bytes each, 320 KB takes six segments.
  longNote.audioPayloadPerSegment = 60000;
  longNote.primaryBody = bodyOf(2 * kHeadReadSize);
  fixtures::DigitaFileRecipe bigEndian;
  bigEndian.tiffOrder = Endian::big;
  const Case cases[] = {
      {"a file smaller than the head", fixtures::buildDigitaFile(bigEndian)},
      {"a primary image beyond the head", largeFile()},
      {"a marker block longer than the head", fixtures::buildDigitaFile(longNote)},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("photo.jpg");
    fixtures::writeFile(path, ByteView(c.file.bytes));
    DigitaImage fromBytes;
    ASSERT_EQ(fromBytes.loadFromBytes(ByteView(c.file.bytes), "photo.jpg"), RESULT_OK);
    const Extracted expected = extract(fromBytes);
    // Ties the reference itself to what the fixture expects. Otherwise both routes could give the
    // same wrong bytes and still compare equal.
    EXPECT_EQ(expected.primary, c.file.expectedPrimary);
    EXPECT_EQ(expected.audio, c.file.expectedAudio);
    for (const PrimaryImageRead mode : {PrimaryImageRead::onDemand, PrimaryImageRead::atLoad}) {
      SCOPED_TRACE(testing::Message() << c.name << (mode == PrimaryImageRead::atLoad ? ", at load" : ", on demand"));
      DigitaImage image;
      ASSERT_EQ(image.load(path, mode), RESULT_OK);
      EXPECT_TRUE(extract(image) == expected);
    }
  }
}

// An on-demand load promises the bytes of the file as it was at load time. If the size has changed
// since, the read must fail and not return a different picture.
TEST(DigitaImage, APrimaryImageReadAfterTheFileChangedFails) {
  const fixtures::DigitaFile file = largeFile();
  const std::uintmax_t size = file.bytes.size();
  struct Case {
    const char* name;
    PrimaryImageRead mode;
    std::uintmax_t newSize;
    ResultCode code;
  };
  const Case cases[] = {
      {"truncated by one byte", PrimaryImageRead::onDemand, size - 1, ERR_BAD_READ},
      {"grown by one byte", PrimaryImageRead::onDemand, size + 1, ERR_BAD_READ},
      {"truncated into the head", PrimaryImageRead::onDemand, 100, ERR_BAD_READ},
      {"truncated, but read at load", PrimaryImageRead::atLoad, size - 1, RESULT_OK},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("photo.jpg");
    fixtures::writeFile(path, ByteView(file.bytes));
    DigitaImage image;
    ASSERT_EQ(image.load(path, c.mode), RESULT_OK);
    // Changes the file behind the loaded image. When grown by one byte it still holds all the old
    // bytes, so a short read would not reveal it; the size has to be compared.
    std::filesystem::resize_file(path, c.newSize);

    bool endsWithEoi = false;
    EXPECT_EQ(image.primaryImageEndsWithEoi(endsWithEoi), c.code);
    EXPECT_EQ(image.savePrimaryImage(dir.file("photo_p.jpg")), c.code);
    // A save that fails for want of the body must not leave an empty or partial file.
    EXPECT_EQ(dir.exists("photo_p.jpg"), c.code == RESULT_OK);
    ByteView primary;
    EXPECT_EQ(image.getPrimaryImage(primary), c.code);
    EXPECT_EQ(fixtures::bytesOf(primary), c.code == RESULT_OK ? file.expectedPrimary : Bytes{});
    // Not tried again once it failed, even with the old size back.
    std::filesystem::resize_file(path, size);
    EXPECT_EQ(image.getPrimaryImage(primary), c.code);
    EXPECT_EQ(image.primaryImageEndsWithEoi(endsWithEoi), c.code);
    // What lies in the head is unaffected.
    EXPECT_EQ(image.primaryImageLength(), file.expectedPrimary.size());
    std::int32_t height = 0;
    std::int32_t width = 0;
    ByteView strip;
    EXPECT_EQ(image.getThumbnail(strip, height, width), RESULT_OK);
    EXPECT_EQ(fixtures::bytesOf(strip), file.expectedThumbnail);
    // The exists check of the next round needs a clean directory. remove does not throw when the
    // failed save left nothing to delete.
    std::filesystem::remove(dir.file("photo_p.jpg"));
  }
}

TEST(DigitaImage, PrimaryImageLengthAndEndAreKnownWithoutItsBody) {
  DigitaImage image;
  bool endsWithEoi = true;
  EXPECT_EQ(image.primaryImageLength(), 0u);
  EXPECT_EQ(image.primaryImageEndsWithEoi(endsWithEoi), ERR_NOT_LOADED);

  struct Case {
    const char* name;
    Bytes last;
    bool endsWithEoi;
  };
  // Only the very last two bytes count, and in this order. With FF D9 00 an end marker is present,
  // but the last two bytes are D9 00, so the answer is false.
  const Case cases[] = {
      {"FF D9", {0xFF, 0xD9}, true},
      {"FF D9 00", {0xFF, 0xD9, 0x00}, false},
      {"D9 FF", {0xD9, 0xFF}, false},
      {"FF FF", {0xFF, 0xFF}, false},
  };
  fixtures::TempDir dir;
  for (const Case& c : cases) {
    fixtures::DigitaFileRecipe small;
    small.primaryBody = bodyOf(200, c.last);
    // The same endings at both sizes: a body of 200 bytes arrives with the head, while one of
    // three heads has its end still in the file.
    for (const fixtures::DigitaFile& file : {fixtures::buildDigitaFile(small), largeFile(c.last)}) {
      const std::string path = dir.file("photo.jpg");
      fixtures::writeFile(path, ByteView(file.bytes));
      // The length and the answer about the end must be the same before and after the body has
      // been read.
      for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << file.bytes.size() << " bytes"
                                        << (readFirst ? ", body read" : ""));
        ASSERT_EQ(image.load(path), RESULT_OK);
        ByteView primary;
        if (readFirst) {
          ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
        }
        EXPECT_EQ(image.primaryImageLength(), file.expectedPrimary.size());
        // Preset to the wrong answer, so a call that returns RESULT_OK without setting it is
        // caught.
        endsWithEoi = !c.endsWithEoi;
        EXPECT_EQ(image.primaryImageEndsWithEoi(endsWithEoi), RESULT_OK);
        EXPECT_EQ(endsWithEoi, c.endsWithEoi);
      }
    }
  }
  ASSERT_EQ(image.clear(), RESULT_OK);
  EXPECT_EQ(image.primaryImageLength(), 0u);
}

// The iterator's own descriptor is counted too. It is there on every call, so it cancels out when
// two counts are compared, but a single count is one too high.
std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(DigitaImage, HoldsTheFileOpenOnlyWhileItsPrimaryImageIsUnread) {
  // Under wine /proc/self/fd is the wine process's, with the handles of its
  // own threads coming and going.
  if (platform::hostPathStyle() == platform::PathStyle::windows) {
    GTEST_SKIP() << "open files are counted in Linux's /proc/self/fd";
  }
  fixtures::TempDir dir;
  const std::string large = dir.file("large.jpg");
  const std::string small = dir.file("small.jpg");
  const std::string notDigita = dir.file("other.jpg");
  fixtures::writeFile(large, ByteView(largeFile().bytes));
  fixtures::writeFile(small, ByteView(fixtures::buildDigitaFile().bytes));
  // Has no APP1, yet a body of three heads, so its load fails while part of the file is still
  // unread. The file must be closed on that path as well.
  fixtures::writeFile(notDigita, Bytes{0xFF, 0xD8} + segment(0xE0, filler(10)) + bodyOf(3 * kHeadReadSize));
  // Taken after the files are written, so that what is counted later comes from the image alone.
  const std::size_t before = openDescriptors();
  {
    DigitaImage image;
    ASSERT_EQ(image.load(large), RESULT_OK);
    EXPECT_EQ(openDescriptors(), before + 1);
    ByteView primary;
    ASSERT_EQ(image.getPrimaryImage(primary), RESULT_OK);
    // Once the body is in memory the file has no more use, so the descriptor goes at once and does
    // not wait for clear.
    EXPECT_EQ(openDescriptors(), before);

    ASSERT_EQ(image.load(large), RESULT_OK);
    ASSERT_EQ(image.load(large), RESULT_OK);  // the next load closes the last
    EXPECT_EQ(openDescriptors(), before + 1);
    ASSERT_EQ(image.clear(), RESULT_OK);
    EXPECT_EQ(openDescriptors(), before);

    ASSERT_EQ(image.load(small), RESULT_OK);  // read whole with the head
    EXPECT_EQ(openDescriptors(), before);
    ASSERT_EQ(image.load(large, PrimaryImageRead::atLoad), RESULT_OK);
    EXPECT_EQ(openDescriptors(), before);
    ASSERT_EQ(image.load(notDigita), ERR_APP1_MARKER_NULL);
    EXPECT_EQ(openDescriptors(), before);
    // Leaves a file open on purpose, so that the end of the scope has one to close.
    ASSERT_EQ(image.load(large), RESULT_OK);
  }
  EXPECT_EQ(openDescriptors(), before);  // destruction closes it
}

}  // namespace
}  // namespace lumquist
