/*
 * Checks byte-order conversion and the bounds-checked views, reads and writes on byte buffers. The
 * conversion tests copy bytes to and from integers with memcpy, which makes their expectations
 * hold on any host. The bounds tests use offsets and lengths at the exact end, one past it, and so
 * large that a careless sum or a narrowing to 32 bits would appear to fit.
 */
#include <lumquist/container/bytes.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

#include <lumquist/container/byte_order.h>

namespace lumquist {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;

TEST(ByteOrder, ConversionsActOnTheBytesInMemory) {
  const std::uint8_t bytes[2] = {0x12, 0x34};
  std::uint16_t v = 0;
  std::memcpy(&v, bytes, 2);
  bigEndianToHost16(v);
  EXPECT_EQ(v, 0x1234);  // on any host

  // The result is checked as bytes in memory, because the integer value itself differs between
  // hosts.
  std::memcpy(&v, bytes, 2);
  swapBytes16(v);
  std::uint8_t out[2] = {};
  std::memcpy(out, &v, 2);
  EXPECT_EQ(out[0], 0x34);
  EXPECT_EQ(out[1], 0x12);

  const std::uint8_t four[4] = {0x12, 0x34, 0x56, 0x78};
  std::uint32_t w = 0;
  std::memcpy(&w, four, 4);
  bigEndianToHost32(w);
  EXPECT_EQ(w, 0x12345678u);
  // Applying it twice restores the bytes on either kind of host: two swaps on a little-endian one,
  // no change on a big-endian one.
  bigEndianToHost32(w);  // and back
  EXPECT_EQ(std::memcmp(&w, four, 4), 0);

  std::uint32_t first = 0;
  std::memcpy(&first, four, 4);
  EXPECT_EQ(hostIsBigEndian(), first == 0x12345678u);
}

TEST(ByteOrder, SwapsAreInvolutionsAndSwapEveryEntryField) {
  std::uint32_t w = 0x11223344;
  swapBytes32(w);
  EXPECT_EQ(w, 0x44332211u);
  swapBytes32(w);
  EXPECT_EQ(w, 0x11223344u);

  // Tag and type are swapped as separate 16-bit fields: 0x8769 becomes 0x6987 and stays in its
  // place, which a 32-bit swap over both would not give.
  IfdEntry e{0x8769, 0x0004, 0x00000001, 0x0000001A};
  swapIfdEntry(e);
  EXPECT_EQ(e.tag, 0x6987);
  EXPECT_EQ(e.type, 0x0400);
  EXPECT_EQ(e.count, 0x01000000u);
  EXPECT_EQ(e.value, 0x1A000000u);
}

TEST(Bytes, FitsAtEdgeValues) {
  struct Case {
    std::size_t size;
    std::uint64_t at, n;
    bool fits;
  };
  const std::size_t maxSize = std::numeric_limits<std::size_t>::max();
  // An empty range may start at the end but not beyond it: with size 10, offset 10 and length 0
  // fit, offset 11 does not. The pair kMax64 and 1 adds up to 0 in 64 bits, and 2^32 - 1 plus 4
  // gives 3 in 32 bits.
  const Case cases[] = {
      {0, 0, 0, true},
      {0, 0, 1, false},
      {0, 1, 0, false},
      {1, 0, 1, true},
      {1, 1, 0, true},
      {1, 1, 1, false},
      {10, 9, 1, true},
      {10, 9, 2, false},
      {10, 10, 0, true},
      {10, 11, 0, false},
      // Sums that would wrap in 64 bits must not pass.
      {10, 5, kMax64, false},
      {10, kMax64, 1, false},
      {10, kMax64, kMax64, false},
      {maxSize, maxSize - 1, 1, true},
      {maxSize, maxSize, 1, false},
      {maxSize, 1, kMax64, false},
      // Offsets from 32-bit fields near their top.
      {100, k2To32 - 1, 4, false},
      {100, k2To32, 0, false},
      {100, 4, k2To32 - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.at << " n " << c.n);
    EXPECT_EQ(fits(c.size, c.at, c.n), c.fits);
  }
}

TEST(Bytes, ViewsAndReadsStayInside) {
  const std::array<std::uint8_t, 6> data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  const ByteView v(data);

  ASSERT_TRUE(subView(v, 2, 4));
  // Equal pointers show that the view refers to the original bytes and is no copy.
  EXPECT_EQ(subView(v, 2, 4)->data(), data.data() + 2);
  EXPECT_EQ(subView(v, 6, 0)->size(), 0u);
  EXPECT_FALSE(subView(v, 3, 4));
  EXPECT_FALSE(subView(v, kMax64, 2));
  EXPECT_EQ(tailView(v, 6)->size(), 0u);
  EXPECT_EQ(tailView(v, 1)->size(), 5u);
  EXPECT_FALSE(tailView(v, 7));

  EXPECT_EQ(readU8(v, 5), 0x06);
  EXPECT_FALSE(readU8(v, 6));
  EXPECT_EQ(readBE16(v, 4), 0x0506);
  EXPECT_EQ(readU16(v, 4, Endian::little), 0x0605);
  EXPECT_FALSE(readBE16(v, 5));
  EXPECT_EQ(readBE32(v, 2), 0x03040506u);
  EXPECT_EQ(readU32(v, 2, Endian::little), 0x06050403u);
  EXPECT_FALSE(readBE32(v, 3));
  // In 64 bits this offset plus 4 wraps to 2, which would seem to lie inside the six bytes.
  EXPECT_FALSE(readBE32(v, kMax64 - 1));
  // Cut to 32 bits this offset would be 2, where a four-byte read succeeds.
  EXPECT_FALSE(readBE32(v, k2To32 + 2));
}

TEST(Bytes, WritesInBothOrdersOrChangeNothing) {
  std::array<std::uint8_t, 6> data{};
  const MutableByteView v(data);
  EXPECT_TRUE(writeU16(v, 0, 0xA1B2, Endian::big));
  EXPECT_TRUE(writeU32(v, 2, 0x01020304, Endian::little));
  EXPECT_EQ(data, (std::array<std::uint8_t, 6>{0xA1, 0xB2, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_TRUE(writeU16(v, 4, 0xA1B2, Endian::little));
  EXPECT_TRUE(writeU32(v, 0, 0x01020304, Endian::big));
  EXPECT_EQ(data, (std::array<std::uint8_t, 6>{0x01, 0x02, 0x03, 0x04, 0xB2, 0xA1}));

  const auto before = data;
  // The first byte would still fit at offset 5 and the second would not, so the final comparison
  // also rules out a partial write.
  EXPECT_FALSE(writeU16(v, 5, 1, Endian::big));
  EXPECT_FALSE(writeU32(v, 3, 1, Endian::big));
  EXPECT_FALSE(writeU32(v, kMax64 - 1, 1, Endian::big));
  EXPECT_EQ(data, before);
}

}  // namespace
}  // namespace lumquist
