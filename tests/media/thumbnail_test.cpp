#include <lumquist/media/thumbnail.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/exact_copies.h"
#include "fixtures/exif_builder.h"
#include "fixtures/segments.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::ExifBuilder;
using fixtures::ExifLayout;
using fixtures::TiffEntry;
using fixtures::concat;
using fixtures::kTiffLong;
using fixtures::kTiffShort;

constexpr Endian kOrders[] = {Endian::little, Endian::big};
const char* orderName(Endian e) { return e == Endian::little ? "II" : "MM"; }

// The APP1 segment sits behind an APP0 segment, so block offsets differ from segment offsets.
struct Built {
  Bytes block;
  std::size_t app1 = 0;
  ExifLayout layout;
};

Built build(const ExifBuilder& exif) {
  Built b;
  const Bytes app0 = fixtures::app0Jfif();
  b.app1 = app0.size();
  b.block = concat({app0, exif.build(b.layout), fixtures::comSegment("behind")});
  return b;
}

// Patches a TIFF value of a built block in the TIFF byte order.
void patchTiff16(Built& b, std::size_t tiffOffset, std::uint16_t v, Endian e) {
  ASSERT_TRUE(writeU16(b.block, b.app1 + b.layout.tiffStart + tiffOffset, v, e));
}

std::size_t ifd1Entry(const ExifLayout& l, std::size_t i) { return l.ifd1 + 2 + 12 * i; }

struct Expect {
  ResultCode rc = RESULT_OK;
  std::int32_t width = 4;
  std::int32_t height = 3;
  std::size_t skip = 0;  // bytes of the fixture's thumbnail output left out in front
  std::int32_t heightMM = -1;  // the height under MM, when it differs
};

struct Case {
  const char* name;
  std::function<void(ExifBuilder&)> configure;
  std::function<void(Built&, Endian)> patch;  // after building; may be empty
  Expect expect;
};

std::vector<Case> cases() {
  const auto none = [](ExifBuilder&) {};
  return {
      {"thumbnail of the fixture", none, {}, {}},
      {"bytes behind the strip belong to it", [](ExifBuilder& x) { x.trailing(Bytes{9, 8, 7, 6, 5}); }, {}, {}},
      {"LONG dimensions", [](ExifBuilder& x) { x.thumbnailDimensionType(kTiffLong); }, {}, {}},
      // Only the low-order 16 bits of a LONG count, in both byte orders.
      {"LONG takes its low-order 16 bits",
       [](ExifBuilder& x) { x.ifd1Entry({256, kTiffLong, 1, 0x00050007}); }, {}, {RESULT_OK, 7, 3}},
      // Any other type takes the first two bytes of the field: the low half
      // under II, the high half under MM.
      {"other types take the first two bytes",
       [](ExifBuilder& x) { x.ifd1Entry({257, kTiffShort, 1, 0x00090002}); }, {}, {RESULT_OK, 4, 2, 0, 9}},
      {"the later StripOffsets counts",
       [](ExifBuilder& x) { x.ifd1Entry({273, kTiffLong, 1, 0}); },
       [](Built& b, Endian e) {
         const std::size_t last = ifd1Entry(b.layout, 10);  // the appended entry
         ASSERT_TRUE(writeU32(b.block, b.app1 + 10 + last + 8, b.layout.stripOffset + 3, e));
       },
       {RESULT_OK, 4, 3, 3}},
      {"no ImageWidth or ImageLength",
       none,
       [](Built& b, Endian e) {
         patchTiff16(b, ifd1Entry(b.layout, 0), 0x7001, e);
         patchTiff16(b, ifd1Entry(b.layout, 1), 0x7002, e);
       },
       {RESULT_OK, 0, 0}},
      {"high bits of the next-IFD offset are ignored",
       [](ExifBuilder& x) { x.ifd1Pointer(0xABCD0000u | x.layout().ifd1); }, {}, {}},
      {"no StripOffsets", [](ExifBuilder& x) { x.omitStripOffsets(); }, {}, {ERR_NO_THUMBNAIL}},
      {"StripOffsets of 0", [](ExifBuilder& x) { x.ifd1Entry({273, kTiffLong, 1, 0}); }, {}, {ERR_NO_THUMBNAIL}},
      // Offset 0 reads the TIFF header as IFD1: 18761 or 19789 entries.
      {"next-IFD offset 0", [](ExifBuilder& x) { x.ifd1Pointer(0); }, {}, {ERR_APP_MARKERS_CORRUPT}},
      {"IFD0 entries beyond the limit",
       none, [](Built& b, Endian e) { patchTiff16(b, 8, 0x0F00, e); }, {ERR_APP_MARKERS_CORRUPT}},
      // IFD0 taken again as IFD1 finds no StripOffsets; the limit (start + 34)
      // ends two bytes into IFD0's next-IFD offset, whose low-order half lies
      // behind it under MM.
      {"the limit may end inside the next-IFD offset",
       [](ExifBuilder& x) { x.ifd1Pointer(8).lengthField(10 + 8 + 2 + 12 + 2); }, {}, {ERR_NO_THUMBNAIL}},
      {"the limit may not end before the next-IFD offset's second byte",
       [](ExifBuilder& x) { x.ifd1Pointer(8).lengthField(10 + 8 + 2 + 12 + 1); }, {}, {ERR_APP_MARKERS_CORRUPT}},
      // The count's two bytes straddle the limit (both lie before the true
      // end); they are zero, so that a count read across the limit would
      // give an empty IFD1 and no thumbnail instead.
      {"IFD1 count beyond the limit",
       [](ExifBuilder& x) {
         x.trailing(Bytes{0, 0, 0}).ifd1Pointer(static_cast<std::uint32_t>(x.layout().lengthField - 10 - 1));
       },
       {}, {ERR_APP_MARKERS_CORRUPT}},
      {"IFD1 entries beyond the limit",
       none, [](Built& b, Endian e) { patchTiff16(b, b.layout.ifd1, 0x0F00, e); }, {ERR_APP_MARKERS_CORRUPT}},
      {"length field too short for the TIFF header", [](ExifBuilder& x) { x.lengthField(17); }, {},
       {ERR_APP_MARKERS_CORRUPT}},
      // A block not read from a file: the segment claims bytes the block lacks.
      {"segment longer than the block",
       [](ExifBuilder& x) { x.lengthField(static_cast<std::uint16_t>(x.layout().lengthField + 200)); }, {},
       {ERR_APP_MARKERS_CORRUPT}},
  };
}

TEST(ThumbnailTest, LocatesTheStripInBothByteOrders) {
  for (const Case& c : cases()) {
    for (const Endian order : kOrders) {
      SCOPED_TRACE(std::string(c.name) + " / " + orderName(order));
      ExifBuilder exif;
      exif.order(order);
      c.configure(exif);
      Built b = build(exif);
      if (c.patch) c.patch(b, order);

      ThumbnailLocation got;
      got.width = -5;
      ASSERT_EQ(locateThumbnail(b.block, got), c.expect.rc);
      if (c.expect.rc != RESULT_OK) {
        EXPECT_EQ(got.width, -5);  // untouched
        EXPECT_TRUE(got.strip.empty());
        continue;
      }
      const std::size_t stripStart = b.app1 + 10 + b.layout.stripOffset + c.expect.skip;
      // A view into the block, running to the segment's true end: L - 8 - strip offset bytes.
      EXPECT_EQ(got.strip.data(), b.block.data() + stripStart);
      EXPECT_EQ(got.strip.size(), b.layout.lengthField - 8u - b.layout.stripOffset - c.expect.skip);
      const Bytes& expected = b.layout.thumbnailOutput;
      EXPECT_EQ(Bytes(got.strip.begin(), got.strip.end()),
                Bytes(expected.begin() + static_cast<std::ptrdiff_t>(c.expect.skip), expected.end()));
      EXPECT_EQ(got.width, c.expect.width);
      EXPECT_EQ(got.height, order == Endian::big && c.expect.heightMM != -1 ? c.expect.heightMM : c.expect.height);
    }
  }
}

// The strip may start at the APP1 limit (start + L) and then holds the two
// bytes to the true end; one byte further there is no thumbnail.
TEST(ThumbnailTest, StripStartsAtMostAtTheApp1Limit) {
  for (const Endian order : kOrders) {
    SCOPED_TRACE(orderName(order));
    ExifBuilder exif;
    exif.order(order).ifd1Entry({273, kTiffLong, 1, 0});
    Built b = build(exif);
    const std::size_t field = b.app1 + 10 + ifd1Entry(b.layout, 10) + 8;
    const std::uint32_t atLimit = b.layout.lengthField - 10u;

    ASSERT_TRUE(writeU32(b.block, field, atLimit, order));
    ThumbnailLocation got;
    ASSERT_EQ(locateThumbnail(b.block, got), RESULT_OK);
    EXPECT_EQ(got.strip.size(), 2u);
    EXPECT_EQ(got.strip.data(), b.block.data() + b.app1 + b.layout.lengthField);

    ASSERT_TRUE(writeU32(b.block, field, atLimit + 1, order));
    EXPECT_EQ(locateThumbnail(b.block, got), ERR_NO_THUMBNAIL);
  }
}

// An IFD1 that ends at the segment's true end: its last value field lies
// half behind the APP1 limit, which only its first two bytes must respect.
TEST(ThumbnailTest, LastValueMayStraddleTheApp1Limit) {
  for (const Endian order : kOrders) {
    SCOPED_TRACE(orderName(order));
    ExifBuilder exif;
    exif.order(order);
    const ExifLayout plain = exif.layout();
    const auto ifd1 = static_cast<std::uint32_t>(plain.stripOffset + plain.strip.size());
    fixtures::ByteWriter ifd;
    ifd.u16(2, order);
    ifd.u16(273, order).u16(kTiffLong, order).u32(1, order).u32(2, order);
    ifd.u16(256, order).u16(kTiffShort, order).u32(1, order).u16(5, order).u16(0, order);
    exif.trailing(ifd.view()).ifd1Pointer(ifd1);
    const Built b = build(exif);
    ASSERT_EQ(b.layout.lengthField, 10u + ifd1 + 24u);  // the limit, two bytes before the end

    ThumbnailLocation got;
    ASSERT_EQ(locateThumbnail(b.block, got), RESULT_OK);
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.height, 0);
    EXPECT_EQ(got.strip.data(), b.block.data() + b.app1 + 10 + 2);
    EXPECT_EQ(got.strip.size(), b.layout.lengthField - 8u - 2u);
  }
}

TEST(ThumbnailTest, BlockWithoutApp1) {
  ThumbnailLocation got;
  const Bytes block = concat({fixtures::app0Jfif(), fixtures::comSegment("x")});
  EXPECT_EQ(locateThumbnail(block, got), ERR_APP1_MARKER_NULL);
  EXPECT_EQ(locateThumbnail(ByteView{}, got), ERR_APP1_MARKER_NULL);
}

// Every prefix of a good block gives a defined result; none but the whole
// block (or one cut behind the APP1 segment) succeeds.
TEST(ThumbnailTest, EveryTruncationFailsCleanly) {
  for (const Endian order : kOrders) {
    SCOPED_TRACE(orderName(order));
    ExifBuilder exif;
    exif.order(order);
    const Built b = build(exif);
    const std::size_t app1End = b.app1 + 2 + b.layout.lengthField;
    fixtures::forEachExactPrefix(b.block, [&](ByteView prefix) {
      const std::size_t n = prefix.size();
      ThumbnailLocation got;
      const ResultCode rc = locateThumbnail(prefix, got);
      if (n >= app1End) {
        EXPECT_EQ(rc, RESULT_OK) << n;
      } else {
        EXPECT_NE(rc, RESULT_OK) << n;
      }
    });
  }
}

}  // namespace
}  // namespace lumquist
