#include <lumquist/media/screen_nail.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fixtures/exact_copies.h"
#include "fixtures/flashpix.h"
#include "fixtures/segments.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::ContentsEntry;
using fixtures::Property;
using fixtures::concat;
using fixtures::kStreamDataHeader;
using fixtures::streamDataSegment;

const Bytes kJpeg = {0xFF, 0xD8, 0x11, 0x22, 0x33, 0x44, 0xFF, 0xD9};  // a multiple of 4: no padding behind it

const ContentsEntry kEntries[] = {{"Root", 0, true}, {"Screen Nail", 100}, {"Camera Data", 0}};
constexpr std::uint16_t kIndex = 1;

// APP0, contents list, then the "Screen Nail" stream-data segment last.
struct NailBlock {
  Bytes block;
  std::size_t stream = 0;  // block offset of the property set
};

NailBlock nailBlock(const std::vector<Property>& props, const Bytes& behind = {}) {
  NailBlock n;
  const Bytes head = concat({fixtures::app0Jfif(), fixtures::contentsListSegment(kEntries)});
  n.stream = head.size() + kStreamDataHeader;
  n.block = concat({head, streamDataSegment(kIndex, 0, fixtures::propertySet(props)), behind});
  return n;
}

struct Case {
  const char* name;
  std::vector<Property> props;
  Bytes behind;                    // bytes behind the last segment, inside the block
  std::optional<std::size_t> grow;  // property index whose byte count grows by one
  ResultCode rc;
  Bytes jpeg;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

std::vector<Case> cases() {
  const Bytes one = {0xEE};
  return {
      {"the JPEG ends at the block's end", {{2, 640u}, {3, 480u}, {7, kJpeg}}, {}, {}, RESULT_OK, kJpeg, 640, 480},
      {"one byte before the block's end", {{2, 640u}, {3, 480u}, {7, kJpeg}}, one, {}, RESULT_OK, kJpeg, 640, 480},
      {"one byte past the block's end", {{2, 640u}, {3, 480u}, {7, kJpeg}}, {}, 2, ERR_APP_MARKERS_CORRUPT, {}},
      {"one byte behind FF D9", {{7, kJpeg}}, one, 0, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"the empty JPEG of 4 bytes", {{7, Bytes{0xFF, 0xD8, 0xFF, 0xD9}}}, {}, {}, RESULT_OK,
       Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
      {"no width or height", {{7, kJpeg}}, {}, {}, RESULT_OK, kJpeg},
      {"the last of repeated ids counts", {{2, 1u}, {7, Bytes{0xFF, 0xD8, 0x00, 0x00}}, {2, 320u}, {7, kJpeg}}, {},
       {}, RESULT_OK, kJpeg, 320, 0},
      {"a bad later JPEG replaces a good one", {{7, kJpeg}, {7, Bytes{0xFF, 0xD8, 0x00, 0x00}}}, {}, {},
       ERR_SCREEN_NAIL_CORRUPT, {}},
      {"no JPEG property", {{2, 640u}, {3, 480u}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"an empty JPEG property", {{7, Bytes{}}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"1 byte", {{7, Bytes{0xFF}}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"2 bytes", {{7, Bytes{0xFF, 0xD8}}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"3 bytes", {{7, Bytes{0xFF, 0xD8, 0xD9}}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"no start of image", {{7, Bytes{0xFF, 0xD9, 0xFF, 0xD9}}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
      {"no end of image", {{7, Bytes{0xFF, 0xD8, 0xFF, 0xD8}}}, {}, {}, ERR_SCREEN_NAIL_CORRUPT, {}},
  };
}

TEST(ScreenNailTest, ValidatesTheJpegProperty) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    NailBlock n = nailBlock(c.props, c.behind);
    if (c.grow) {
      const std::size_t countAt = n.stream + fixtures::propertyValueOffset(c.props, *c.grow) + 4;
      const auto count = readU32(n.block, countAt, Endian::little);
      ASSERT_TRUE(count);
      ASSERT_TRUE(writeU32(n.block, countAt, *count + 1, Endian::little));
    }
    ScreenNailLocation got;
    got.width = -7;
    ASSERT_EQ(locateScreenNail(n.block, got), c.rc);
    if (c.rc != RESULT_OK) {
      EXPECT_EQ(got.width, -7);
      EXPECT_TRUE(got.jpeg.empty());
      continue;
    }
    EXPECT_EQ(Bytes(got.jpeg.begin(), got.jpeg.end()), c.jpeg);
    // Handed out in place, not copied.
    EXPECT_GE(got.jpeg.data(), n.block.data());
    EXPECT_LE(got.jpeg.data() + got.jpeg.size(), n.block.data() + n.block.size());
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
  }
}

TEST(ScreenNailTest, FindsTheStreamOrSaysWhatIsMissing) {
  const Bytes stream = fixtures::screenNailStream(kJpeg, 8, 6);
  const Bytes other = fixtures::screenNailStream(Bytes{0xFF, 0xD8, 0xFF, 0xD9}, 1, 1);
  const Bytes list = fixtures::contentsListSegment(kEntries);
  const Bytes app0 = fixtures::app0Jfif();
  Bytes truncated = concat({list, streamDataSegment(kIndex, 0, stream)});
  truncated.resize(list.size() + kStreamDataHeader + 40);  // inside the 48-byte stream header

  struct Row {
    const char* name;
    Bytes block;
    ResultCode rc;
  };
  const Row rows[] = {
      {"the first segment with the index is used",
       concat({app0, list, streamDataSegment(0, 0, other), streamDataSegment(kIndex, 0, stream),
               streamDataSegment(kIndex, 0, other)}),
       RESULT_OK},
      {"no contents list", concat({app0, streamDataSegment(kIndex, 0, stream)}), ERR_NO_SCREEN_NAIL_ENTRY},
      {"no entry named Screen Nail",
       concat({fixtures::contentsListSegment(std::vector<ContentsEntry>{{"Root", 0, true}, {"Camera Data", 0}}),
               streamDataSegment(kIndex, 0, stream)}),
       ERR_NO_SCREEN_NAIL_ENTRY},
      {"no segment with its index", concat({list, streamDataSegment(2, 0, stream)}), ERR_NO_SCREEN_NAIL_APP2},
      {"property set cut short", truncated, ERR_APP_MARKERS_CORRUPT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScreenNailLocation got;
    const fixtures::ExactCopy block(r.block);
    ASSERT_EQ(locateScreenNail(block, got), r.rc);
    if (r.rc == RESULT_OK) {
      EXPECT_EQ(Bytes(got.jpeg.begin(), got.jpeg.end()), kJpeg);
      EXPECT_EQ(got.width, 8);
      EXPECT_EQ(got.height, 6);
    }
  }
}

}  // namespace
}  // namespace lumquist
