/*
 * Runs the header edits on hand-built JPEG bytes and compares the outcome byte for byte with what
 * is expected. Block insertion works on files in a temporary directory, whose listing then shows
 * whether anything was left behind. Dimension updates change an APP1 segment in place, and small
 * helpers read the values back at the fixture's known offsets, in the TIFF order for the Exif
 * entries and big-endian for the record. Frame sizes are read from short marker sequences held in
 * a table. Rejected input is checked for its result code and, in most of these tests, for bytes or
 * outputs left as they were.
 */
#include <lumquist/container/jpeg_edit.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>

#include <lumquist/container/marker_block.h>
#include <lumquist/container/primary_image.h>

#include "container/maker_note.h"
#include "container/tiff.h"
#include "fixtures/digita_file.h"
#include "fixtures/exact_copies.h"
#include "fixtures/temp_dir.h"
#include "fixtures/flashpix.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/minimal_app1.h"
#include "fixtures/segments.h"

namespace lumquist {
namespace {

using DigitaApp1 = fixtures::MinimalApp1;
using fixtures::Bytes;
using fixtures::filler;
using fixtures::operator+;
using fixtures::segment;

// --- insertMarkerBlock

TEST(InsertMarkerBlock, RebuildsALoadedFileFromItsPrimaryImage) {
  fixtures::TempDir dir;
  // The TIFF byte order does not concern the insertion itself; both orders run because the recipe
  // yields different block bytes for each.
  for (const Endian order : {Endian::little, Endian::big}) {
    fixtures::DigitaFileRecipe recipe;
    recipe.tiffOrder = order;
    const Bytes input = fixtures::buildDigitaFile(recipe).bytes;
    MarkerBlockFile file;
    ASSERT_EQ(readMarkerBlock(ByteView(input), true, file), RESULT_OK);
    const std::string path = dir.file("in_p.jpg");
    // The second pass finds the file of the first one still there, so the mode must allow
    // replacing it.
    ASSERT_EQ(writePrimaryImage(file, path, CreateMode::replace), RESULT_OK);
    ASSERT_EQ(insertMarkerBlock(path, file.markerBlock), RESULT_OK);
    // The primary image is FF D8 plus everything behind the block, so putting the block back at
    // offset 2 must give the input again.
    EXPECT_EQ(fixtures::readFile(path), input);
  }
  EXPECT_EQ(dir.listFiles(), std::vector<std::string>{"in_p.jpg"});  // no temporary left
}

TEST(InsertMarkerBlock, PutsTheNewSegmentsBeforeTheOldOnes) {
  fixtures::TempDir dir;
  // The old file starts with 12 34, not FF D8: the insertion keeps the first two bytes as they are
  // and does not ask for a start-of-image marker.
  const Bytes old = Bytes{0x12, 0x34} + segment(0xE1, filler(4, 0x01)) + Bytes{0xFF, 0xD9};
  const Bytes block = segment(0xE0, filler(2, 0x02)) + segment(0xE2, {});
  const std::string path = dir.file("a.jpg");
  fixtures::writeFile(path, old);
  ASSERT_EQ(insertMarkerBlock(path, ByteView(block)), RESULT_OK);
  // The block goes in at offset 2, ahead of the APP1 segment that was there; the old bytes from
  // offset 2 on follow unchanged.
  EXPECT_EQ(fixtures::readFile(path), (Bytes{0x12, 0x34} + block + Bytes(old.begin() + 2, old.end())));

  // An empty block and a two-byte file are no special cases.
  fixtures::writeFile(path, Bytes{0xFF, 0xD8});
  ASSERT_EQ(insertMarkerBlock(path, ByteView()), RESULT_OK);
  EXPECT_EQ(fixtures::readFile(path), (Bytes{0xFF, 0xD8}));
}

TEST(InsertMarkerBlock, FailsBeforeTouchingAnything) {
  fixtures::TempDir dir;
  const Bytes block = segment(0xE0, {});
  // A missing path fails at the stat step, while the directory on the next line exists and is
  // refused later, with the code for opening.
  EXPECT_EQ(insertMarkerBlock(dir.file("missing.jpg"), ByteView(block)), ERR_CANT_STAT);
  EXPECT_EQ(insertMarkerBlock(dir.utf8(), ByteView(block)), ERR_CANT_OPEN);
  // With fewer than two bytes there is no leading pair to put the block behind, so both sizes
  // count as a failed read and the file keeps its content.
  for (const Bytes& tiny : {Bytes{}, Bytes{0xFF}}) {
    SCOPED_TRACE(tiny.size());
    const std::string path = dir.file("tiny.jpg");
    fixtures::writeFile(path, tiny);
    EXPECT_EQ(insertMarkerBlock(path, ByteView(block)), ERR_BAD_READ);
    EXPECT_EQ(fixtures::readFile(path), tiny);
  }
  // The listing would also show a missing.jpg created by the first call or a temporary file left
  // by a refused one.
  EXPECT_EQ(dir.listFiles(), std::vector<std::string>{"tiny.jpg"});
  InsertedMarkerBlock pieces;
  // The overload that works in memory has the same lower limit: first(1) serves as a file of one
  // byte.
  EXPECT_EQ(insertMarkerBlock(ByteView(block).first(1), ByteView(block), pieces), ERR_BAD_READ);
}

// --- updateImageDimensions

std::uint32_t tiffValue(const Bytes& s, std::size_t entry, Endian order) {
  // `entry` is the offset of a 12-byte IFD entry within the segment. Tag (2), type (2) and count
  // (4) come first, so the value starts at 8. All four bytes are read as a LONG; a big-endian
  // SHORT would come out shifted up by 16 bits.
  return load32(ByteView(s), entry + 8, order);
}

std::uint32_t recordField(const Bytes& s, std::size_t offset) {
  // Record fields are big-endian whatever the TIFF order, so this helper takes no order. The width
  // is at 108 and the height at 112.
  return load32(ByteView(s), DigitaApp1::kMakerNote + offset, Endian::big);
}

TEST(UpdateImageDimensions, WritesEntriesInTheirByteOrderAndTheRecord) {
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    Bytes s = fixtures::minimalApp1(order);
    const Bytes before = s;
    // Both values exceed 0xFFFF and consist of differing bytes, so a wrong order or a cut to 16
    // bits shows. 0x00012345 is stored as 45 23 01 00 for II and as 00 01 23 45 for MM.
    ASSERT_EQ(updateImageDimensions(MutableByteView(s), 0x00012345, 0x00ABCDEF), RESULT_OK);
    EXPECT_EQ(tiffValue(s, DigitaApp1::kPixelX, order), 0x00012345u);
    EXPECT_EQ(tiffValue(s, DigitaApp1::kPixelY, order), 0x00ABCDEFu);
    EXPECT_EQ(recordField(s, 108), 0x00012345u);
    EXPECT_EQ(recordField(s, 112), 0x00ABCDEFu);
    // The update must leave the record's size field and the MakerNote entry alone, or the segment
    // would no longer pass this check.
    EXPECT_TRUE(isDigitaImage(ByteView(s)));
    // Nothing else changed: 4 + 4 value bytes and 8 record bytes at most.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < s.size(); ++i) changed += s[i] != before[i];
    // An upper bound, not an exact count: a byte that already had its new value is not counted,
    // such as the leading 00 of both numbers in the record, whose fields start as zero.
    EXPECT_LE(changed, 16u);
  }
}

TEST(UpdateImageDimensions, WritesShortEntriesByTheirType) {
  struct Case {
    Endian order;
    std::uint32_t width;
    Bytes typeAndValue;  // bytes 2..3 and 8..11 of the PixelXDimension entry after the update
  };
  // A SHORT sits in the first two of the four value bytes in either order, with zeros behind it:
  // 0x0280 gives 80 02 00 00 for II and 02 80 00 00 for MM. 0xFFFF is the last width that fits;
  // 0x10000 changes the type from 3 to 4 and uses all four bytes.
  const Case cases[] = {
      {Endian::little, 0x0280, {0x03, 0x00, 0x80, 0x02, 0x00, 0x00}},
      {Endian::big, 0x0280, {0x00, 0x03, 0x02, 0x80, 0x00, 0x00}},
      {Endian::little, 0xFFFF, {0x03, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
      // Too large for a SHORT: the entry becomes a LONG.
      {Endian::little, 0x10000, {0x04, 0x00, 0x00, 0x00, 0x01, 0x00}},
      {Endian::big, 0x10000, {0x00, 0x04, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.order == Endian::little ? "II " : "MM ") << c.width);
    Bytes s = fixtures::minimalApp1(c.order);
    // Type 3 is SHORT. It has to be set here because the fixture's entries hold LONG values.
    fixtures::put16(s, DigitaApp1::kPixelX + 2, 3, c.order);
    fixtures::put32(s, DigitaApp1::kPixelX + 8, 0xEEEEEEEE, c.order);  // old bytes, to be overwritten
    ASSERT_EQ(updateImageDimensions(MutableByteView(s), c.width, 7), RESULT_OK);
    const auto x = DigitaApp1::kPixelX;
    EXPECT_EQ((Bytes{s[x + 2], s[x + 3], s[x + 8], s[x + 9], s[x + 10], s[x + 11]}), c.typeAndValue);
    EXPECT_EQ(load32(ByteView(s), x + 4, c.order), 1u);  // count kept
  }
}

TEST(UpdateImageDimensions, ChangesOnlyWhatIsThereAndInsideTheSegment) {
  using fixtures::put16;
  using fixtures::put32;
  struct Case {
    const char* name;
    void (*change)(Bytes&, Endian order);
    // `record` covers the width and the height field together: they are written both or not at
    // all.
    bool x, y, record;  // which of them are expected to be written
  };
  // A constexpr constant can be used in the lambdas without a capture; with a capture they would
  // not convert to the function pointer in Case.
  constexpr auto kNote = DigitaApp1::kMakerNoteEntry;
  const Case cases[] = {
      {"X without Y", [](Bytes& s, Endian o) { put16(s, DigitaApp1::kPixelY, 0xA004, o); }, true, false, true},
      {"record size field off by one", [](Bytes& s, Endian) { put32(s, DigitaApp1::kMakerNote + 4, 121, Endian::big); },
       true, true, false},
      {"MakerNote too short for the fields",
       [](Bytes& s, Endian o) {
         // The height field takes bytes 112 to 115 of the record, so 116 bytes are needed and 115
         // is one short. The record's own size field is set to 115 as well, so that a size
         // mismatch cannot be the reason for the refusal.
         put32(s, kNote + 4, 115, o);
         put32(s, DigitaApp1::kMakerNote + 4, 115, Endian::big);
       },
       true, true, false},
      {"MakerNote past the segment end",
       [](Bytes& s, Endian o) {
         // The record fills the segment to its end with 120 bytes, so 121 reaches one byte past
         // it. The size field agrees again, which leaves the bound as the only thing that can stop
         // the write.
         put32(s, kNote + 4, 121, o);
         put32(s, DigitaApp1::kMakerNote + 4, 121, Endian::big);
       },
       true, true, false},
      {"MakerNote offset near 2^32", [](Bytes& s, Endian o) { put32(s, kNote + 8, 0xFFFFFFF0, o); }, true, true, false},
      // The last MakerNote entry counts: here a bogus one behind the real one (moved to Y's place).
      {"last MakerNote counts",
       [](Bytes& s, Endian o) {
         put16(s, DigitaApp1::kPixelY, 0x927C, o);
         put16(s, DigitaApp1::kPixelY + 2, 7, o);
         put32(s, DigitaApp1::kPixelY + 4, 120, o);
         put32(s, DigitaApp1::kPixelY + 8, DigitaApp1::kMakerNoteTiff, o);
         // Y's entry now describes the record correctly, with 120 bytes at the right offset, while
         // this later entry claims 12, which does not match the size field. If the first entry
         // counted, the record would be written.
         put32(s, kNote + 4, 12, o);
       },
       true, false, false},
      {"no Exif IFD pointer", [](Bytes& s, Endian o) { put16(s, DigitaApp1::kExifPointer, 0x8768, o); }, false, false,
       false},
      {"Exif IFD entries past the segment", [](Bytes& s, Endian o) { put16(s, DigitaApp1::kExifIfd, 200, o); }, false,
       false, false},
      // The length field ends the segment inside the record: entries are still written.
      {"length field ends inside the MakerNote",
       [](Bytes& s, Endian) { put16(s, 2, static_cast<std::uint16_t>(DigitaApp1::kMakerNote + 60 - 2), Endian::big); }, true,
       true, false},
  };
  for (const Endian order : {Endian::little, Endian::big}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (order == Endian::little ? "II: " : "MM: ") << c.name);
      Bytes s = fixtures::minimalApp1(order);
      c.change(s, order);
      const Bytes before = s;
      // The result is RESULT_OK in each case, even where nothing could be written, so a caller
      // cannot tell from it which places were updated.
      ASSERT_EQ(updateImageDimensions(MutableByteView(s), 1111, 2222), RESULT_OK);
      // An entry that must stay is compared with its former bytes, since a case may itself have
      // put something else there.
      EXPECT_EQ(tiffValue(s, DigitaApp1::kPixelX, order), c.x ? 1111u : tiffValue(before, DigitaApp1::kPixelX, order));
      EXPECT_EQ(tiffValue(s, DigitaApp1::kPixelY, order), c.y ? 2222u : tiffValue(before, DigitaApp1::kPixelY, order));
      // The fixture's record holds zeros in both fields, so 0 means not written.
      EXPECT_EQ(recordField(s, 108), c.record ? 1111u : 0u);
      EXPECT_EQ(recordField(s, 112), c.record ? 2222u : 0u);
    }
  }
}

TEST(UpdateImageDimensions, WritesEveryMatchingEntry) {
  Bytes s = fixtures::minimalApp1(Endian::big);
  // Y's entry takes the tag of X, so the segment has two width entries and none for the height.
  // Both get 5, and 6 goes to the record alone.
  fixtures::put16(s, DigitaApp1::kPixelY, 0xA002, Endian::big);  // a second PixelXDimension
  ASSERT_EQ(updateImageDimensions(MutableByteView(s), 5, 6), RESULT_OK);
  EXPECT_EQ(tiffValue(s, DigitaApp1::kPixelX, Endian::big), 5u);
  EXPECT_EQ(tiffValue(s, DigitaApp1::kPixelY, Endian::big), 5u);
}

// A camera's segment with SHORT dimensions and a whole record, in both orders.
TEST(UpdateImageDimensions, UpdatesACompleteSegment) {
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    fixtures::DigitaFileRecipe recipe;
    recipe.tiffOrder = order;
    // The entries start as SHORT. 1600 and 1200 fit into 16 bits, so the update must keep that
    // type.
    recipe.adjustExif = [](fixtures::ExifBuilder& e) { e.pixelDimensions(640, 480, fixtures::kTiffShort); };
    const fixtures::DigitaFile file = fixtures::buildDigitaFile(recipe);
    Bytes app1 = file.app1;
    ASSERT_TRUE(isDigitaImage(ByteView(app1)));
    ASSERT_EQ(updateImageDimensions(MutableByteView(app1), 1600, 1200), RESULT_OK);
    EXPECT_TRUE(isDigitaImage(ByteView(app1)));

    ExifIfd exif;
    ASSERT_EQ(findExifIfd(*segmentAt(ByteView(app1), 0), exif), RecordFault::none);
    // Offsets in the IFD and `makerNoteOffset` count from the TIFF header, not from the start of
    // the segment, so the reads below go through this view.
    const ByteView tiff = exif.tiff.data;
    int seen = 0;
    for (std::size_t i = 0; i < exif.ifd.size(); ++i) {
      const IfdEntry e = exif.ifd.entry(i);
      if (e.tag != kTagPixelXDimension && e.tag != kTagPixelYDimension) continue;
      ++seen;
      EXPECT_EQ(e.type, kTypeShort);
      // The value is in the first half of the field and the second half must be zero: 1600 is
      // 0x0640, stored as 40 06 00 00 for II and 06 40 00 00 for MM.
      EXPECT_EQ(readU16(tiff, exif.ifd.entryOffset(i) + 8, order), e.tag == kTagPixelXDimension ? 1600 : 1200);
      EXPECT_EQ(readU16(tiff, exif.ifd.entryOffset(i) + 10, order), 0);
    }
    // Without this count the loop would also pass if neither entry were found.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(readBE32(tiff, file.exif.makerNoteOffset + 108), 1600u);
    EXPECT_EQ(readBE32(tiff, file.exif.makerNoteOffset + 112), 1200u);
  }
}

TEST(UpdateImageDimensions, RefusesWhatIsNoApp1Segment) {
  // An empty view has a code of its own; a view that is too short for a marker, or holds another
  // one, gives ERR_NOT_APP1_MARKER.
  EXPECT_EQ(updateImageDimensions(MutableByteView(), 1, 2), ERR_APP1_MARKER_NULL);
  Bytes s = fixtures::minimalApp1(Endian::little);
  // Only the marker changes, to APP2; the content would still allow an update, so the marker alone
  // must stop it.
  s[1] = 0xE2;
  const Bytes before = s;
  EXPECT_EQ(updateImageDimensions(MutableByteView(s), 1, 2), ERR_NOT_APP1_MARKER);
  EXPECT_EQ(s, before);
  Bytes one = {0xFF};
  EXPECT_EQ(updateImageDimensions(MutableByteView(one), 1, 2), ERR_NOT_APP1_MARKER);
  // A segment cut anywhere is read no further than it goes.
  const Bytes whole = fixtures::minimalApp1(Endian::little);
  // From two bytes on the APP1 marker is complete, so the call succeeds although the rest may be
  // cut off. Each cut is a vector of its own, so a read past its end would leave the allocation.
  for (std::size_t n = 2; n < whole.size(); ++n) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
    EXPECT_EQ(updateImageDimensions(MutableByteView(cut), 1, 2), RESULT_OK);
  }
}

// --- readFrameSize

// A frame header segment: precision 8, the lines and samples given, one component.
Bytes frameHeader(std::uint8_t code, std::uint16_t lines, std::uint16_t samples) {
  // The lines come before the samples, the reverse of the width and height pairs in the table
  // below: 480 and 640 become 01 E0 02 80 and are expected as {640, 480}.
  return segment(code, Bytes{8, static_cast<std::uint8_t>(lines >> 8), static_cast<std::uint8_t>(lines),
                        static_cast<std::uint8_t>(samples >> 8), static_cast<std::uint8_t>(samples), 1, 1, 0x11, 0});
}

TEST(ReadFrameSize, FindsTheFirstFrameHeaderBeforeTheScan) {
  const Bytes soi = {0xFF, 0xD8};
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
  const Bytes eoi = {0xFF, 0xD9};
  struct Case {
    const char* name;
    Bytes jpeg;
    // No value means that the call must fail with ERR_JPEG_INVALID.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;  // width, height
  };
  // In the case with length 6, two of the six bytes are the length field itself. That leaves 8, 0,
  // 8, 0: precision, lines and half of the samples. The missing byte follows in the file but lies
  // outside the segment, so it must not be used.
  const Case cases[] = {
      {"baseline", soi + frameHeader(0xC0, 480, 640) + sos + eoi, std::pair{640u, 480u}},
      {"progressive behind APP0, a comment and a table",
       soi + segment(0xE0, filler(14)) + segment(0xFE, filler(5)) + segment(0xC4, filler(30)) +
           frameHeader(0xC2, 240, 320) + sos + eoi,
       std::pair{320u, 240u}},
      {"fill bytes and markers without a length before it",
       soi + Bytes{0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD3} + frameHeader(0xCF, 0xFFFF, 1) + eoi, std::pair{1u, 0xFFFFu}},
      {"DHT, JPG and DAC are no frame headers",
       soi + segment(0xC4, filler(6)) + segment(0xC8, filler(6)) + segment(0xCC, filler(6)) + sos + eoi, std::nullopt},
      {"the first of two", soi + frameHeader(0xC1, 2, 3) + frameHeader(0xC0, 4, 5) + eoi, std::pair{3u, 2u}},
      {"only behind the scan", soi + sos + frameHeader(0xC0, 8, 8) + eoi, std::nullopt},
      {"only behind the end of image", soi + eoi + frameHeader(0xC0, 8, 8), std::nullopt},
      {"height left to a DNL segment", soi + frameHeader(0xC0, 0, 8) + sos + eoi, std::nullopt},
      {"width 0", soi + frameHeader(0xC0, 8, 0) + sos + eoi, std::nullopt},
      {"a length that leaves out the width", soi + Bytes{0xFF, 0xC0, 0x00, 0x06, 8, 0, 8, 0, 8} + eoi, std::nullopt},
      {"a length below 2", soi + Bytes{0xFF, 0xFE, 0x00, 0x01} + frameHeader(0xC0, 8, 8), std::nullopt},
      {"no marker where one must be", soi + Bytes{0x00} + frameHeader(0xC0, 8, 8), std::nullopt},
      {"a segment that runs past the end", soi + Bytes{0xFF, 0xFE, 0x40, 0x00} + frameHeader(0xC0, 8, 8), std::nullopt},
      {"only the start of image", soi, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start values that no case expects as a size, so the failing cases can show that the outputs
    // were left alone.
    std::uint32_t width = 7;
    std::uint32_t height = 9;
    const fixtures::ExactCopy jpeg(c.jpeg);
    if (c.size) {
      ASSERT_EQ(readFrameSize(jpeg, width, height), RESULT_OK);
      EXPECT_EQ(width, c.size->first);
      EXPECT_EQ(height, c.size->second);
    } else {
      EXPECT_EQ(readFrameSize(jpeg, width, height), ERR_JPEG_INVALID);
      EXPECT_EQ(width, 7u);
      EXPECT_EQ(height, 9u);
    }
  }
}

TEST(ReadFrameSize, EveryPrefixIsReadNoFurtherThanItGoes) {
  const Bytes jpeg = fixtures::minimalJpeg();
  std::size_t found = 0;
  fixtures::forEachExactPrefix(jpeg, [&](ByteView prefix) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A prefix too short for the frame size is refused; the return only ends this call of the
    // lambda, and the next prefix follows.
    if (readFrameSize(prefix, width, height) != RESULT_OK) return;
    if (found == 0) found = prefix.size();
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 8u);
  });
  // Found once the frame header's samples per line are there, and from then on.
  ASSERT_NE(found, 0u);
  // Marker (2), length (2), precision (1), lines (2) and samples (2) make 9 bytes, so the first
  // prefix that succeeds must begin its frame header 9 bytes before its end. The components are
  // not needed.
  EXPECT_EQ(jpeg[found - 9], 0xFF);
  EXPECT_EQ(jpeg[found - 8], 0xC0);
}

}  // namespace
}  // namespace lumquist
