#include <lumquist/media/property_set.h>

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/exact_copies.h"
#include "fixtures/flashpix.h"
#include "fixtures/segments.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::Property;
using fixtures::concat;
using fixtures::kPropertySetSection;
using fixtures::kPropertySetSectionOffsetField;
using fixtures::kStreamDataHeader;
using fixtures::propertySet;
using fixtures::propertyValueOffset;
using fixtures::streamDataSegment;

const std::vector<Property> kProps = {{2, 640u}, {9, Bytes{1, 2, 3, 4, 5}}, {3, 480u}};

// An APP0 segment in front, so that offsets in the block differ from offsets in the segment.
struct Fixture {
  Bytes block;
  std::size_t segment = 0;
  std::size_t stream = 0;  // P, in the block
};

Fixture streamBlock(std::uint32_t offsetField = 0, const std::vector<Property>& props = kProps) {
  Fixture f;
  const Bytes app0 = fixtures::app0Jfif();
  f.segment = app0.size();
  f.stream = f.segment + kStreamDataHeader + offsetField;
  f.block = concat({app0, streamDataSegment(4, offsetField, concat({Bytes(offsetField, 0xAA), propertySet(props)}))});
  return f;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> walkInts(ByteView block, const PropertySection& s,
                                                               ResultCode& rc) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  rc = forEachProperty(block, s, [&](const PropertyEntry& e) {
    std::uint32_t v = 0;
    if (e.id != 9) {
      if (const ResultCode r = readPropertyInt(block, s, e, v); r != RESULT_OK) return r;
    }
    seen.emplace_back(e.id, v);
    return RESULT_OK;
  });
  return seen;
}

TEST(PropertySetTest, FindsTheSectionAndWalksEveryProperty) {
  for (const std::uint32_t offsetField : {0u, 6u}) {
    SCOPED_TRACE(offsetField);
    const Fixture f = streamBlock(offsetField);
    PropertySection s;
    ASSERT_EQ(findPropertySection(f.block, *segmentAt(f.block, f.segment), s), RESULT_OK);
    EXPECT_EQ(s.start, f.stream + kPropertySetSection);
    EXPECT_EQ(s.count, 3u);
    EXPECT_FALSE(s.byteReversed);  // FE FF on a little-endian host

    ResultCode rc = -1;
    const auto seen = walkInts(f.block, s, rc);
    ASSERT_EQ(rc, RESULT_OK);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 640}, {9, 0}, {3, 480}}));

    PropertyEntry blob;
    ASSERT_EQ(readPropertyEntry(f.block, s, 1, blob), RESULT_OK);
    EXPECT_EQ(blob.value, f.stream + propertyValueOffset(kProps, 1));
    PropertyByteArray array;
    ASSERT_EQ(readPropertyByteArray(f.block, s, blob, array), RESULT_OK);
    ByteView bytes;
    ASSERT_EQ(propertyBytes(f.block, array, bytes), RESULT_OK);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{1, 2, 3, 4, 5}));
  }
}

// The bounds are the block's: a property set may run on behind the segment it starts in.
TEST(PropertySetTest, ReadsPastTheSegmentEndInsideTheBlock) {
  Fixture f = streamBlock();
  // Declare the segment to end right behind the stream header's first byte.
  ASSERT_TRUE(writeU16(MutableByteView(f.block).subspan(f.segment), 2, kStreamDataHeader - 2 + 1, Endian::big));
  PropertySection s;
  ASSERT_EQ(findPropertySection(f.block, *segmentAt(f.block, f.segment), s), RESULT_OK);
  ResultCode rc = -1;
  EXPECT_EQ(walkInts(f.block, s, rc).size(), 3u);
  EXPECT_EQ(rc, RESULT_OK);
}

TEST(PropertySetTest, StructuresBeyondTheBlockAreCorrupt) {
  const Fixture good = streamBlock();
  const std::size_t p = good.stream;
  const std::size_t section = p + kPropertySetSection;
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the block kept
    std::size_t patchAt = 0;
    std::uint32_t patch = 0;
  };
  const Case cases[] = {
      {"offset field cut", good.segment + 16},
      {"stream header cut", p + 47},
      {"offset field points past the block", good.block.size(), good.segment + 13, 0xFFFFFFF0},
      {"section header cut", section + 7},
      {"section offset points past the block", good.block.size(), p + kPropertySetSectionOffsetField, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block(good.block.begin(), good.block.begin() + static_cast<std::ptrdiff_t>(c.keep));
    // The offset field of a stream-data segment is big-endian, everything inside the set little-endian.
    if (c.patchAt != 0) {
      const Endian e = c.patchAt == good.segment + 13 ? Endian::big : Endian::little;
      ASSERT_TRUE(writeU32(block, c.patchAt, c.patch, e));
    }
    PropertySection s;
    s.count = 77;
    const fixtures::ExactCopy exact(block);
    EXPECT_EQ(findPropertySection(exact, *segmentAt(exact, good.segment), s), ERR_APP_MARKERS_CORRUPT);
    EXPECT_EQ(s.count, 77u);
  }
}

TEST(PropertySetTest, TableEntriesAndValuesBeyondTheBlockAreCorrupt) {
  const Fixture good = streamBlock();
  const std::size_t section = good.stream + kPropertySetSection;
  {
    SCOPED_TRACE("a count larger than the table");
    Bytes block = good.block;
    ASSERT_TRUE(writeU32(block, section + 4, 0xFFFFFFFF, Endian::little));
    PropertySection s;
    ASSERT_EQ(findPropertySection(block, *segmentAt(block, good.segment), s), RESULT_OK);
    ResultCode rc = -1;
    const auto seen = walkInts(block, s, rc);
    EXPECT_EQ(rc, ERR_APP_MARKERS_CORRUPT);
    EXPECT_GE(seen.size(), 3u);  // the real entries were visited before the walk ran out
  }
  {
    SCOPED_TRACE("a value offset past the block");
    Bytes block = good.block;
    // Entry 2 (id 3): its value offset.
    ASSERT_TRUE(writeU32(block, section + 8 + 8 * 2 + 4, 0xFFFFFFFC, Endian::little));
    PropertySection s;
    ASSERT_EQ(findPropertySection(block, *segmentAt(block, good.segment), s), RESULT_OK);
    ResultCode rc = -1;
    walkInts(block, s, rc);
    EXPECT_EQ(rc, ERR_APP_MARKERS_CORRUPT);
  }
  {
    SCOPED_TRACE("byte array longer than the block");
    PropertySection s;
    ASSERT_EQ(findPropertySection(good.block, *segmentAt(good.block, good.segment), s), RESULT_OK);
    PropertyEntry blob;
    ASSERT_EQ(readPropertyEntry(good.block, s, 1, blob), RESULT_OK);
    PropertyByteArray array;
    ASSERT_EQ(readPropertyByteArray(good.block, s, blob, array), RESULT_OK);
    const std::size_t toEnd = good.block.size() - array.data;
    ByteView bytes;
    array.size = static_cast<std::uint32_t>(toEnd);
    EXPECT_EQ(propertyBytes(good.block, array, bytes), RESULT_OK);
    EXPECT_EQ(bytes.size(), toEnd);
    array.size += 1;
    EXPECT_EQ(propertyBytes(good.block, array, bytes), ERR_APP_MARKERS_CORRUPT);
    EXPECT_EQ(bytes.size(), toEnd);
  }
}

}  // namespace
}  // namespace lumquist
