#include <lumquist/media/contents_list.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/exact_copies.h"
#include "fixtures/flashpix.h"
#include "fixtures/segments.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::ContentsEntry;
using fixtures::concat;
using fixtures::contentsEntryBytes;
using fixtures::contentsListSegment;
using fixtures::contentsListSegmentRaw;

constexpr std::uint32_t kUntouched = 0xDEADBEEF;

Bytes listOf(const std::vector<ContentsEntry>& entries) { return contentsListSegment(entries); }

// Entry bytes with a name given unit by unit (first byte, second byte).
Bytes rawEntry(std::uint32_t size, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& units) {
  fixtures::ByteWriter w;
  w.be32(size).u8(0);
  for (const auto& [lo, hi] : units) w.u8(lo).u8(hi);
  w.u8(0).u8(0);
  return w.bytes();
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> unitsOf(const std::string& s) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> out;
  for (const char c : s) out.emplace_back(static_cast<std::uint8_t>(c), 0);
  return out;
}

struct LookupCase {
  const char* name;
  Bytes block;
  std::string wanted;
  int index;
  std::uint32_t size;  // kUntouched when the lookup fails
};

std::vector<LookupCase> lookupCases() {
  const Bytes app0 = fixtures::app0Jfif();
  const Bytes stream = fixtures::streamDataSegment(0, 0, Bytes(20, 0x11));
  // "Ab", then a unit 00 41, then "Screen Nail": the narrowed name is "Ab".
  auto units = unitsOf("Ab");
  units.emplace_back(0x00, 0x41);
  for (const auto& u : unitsOf("Screen Nail")) units.push_back(u);
  const Bytes withUnits = rawEntry(0x10, units);
  const std::string x244(244, 'x');
  const std::string x245(245, 'x');

  return {
      {"second entry by name", listOf({{"Screen Nail", 1234}, {"Audio Stream", 5678}}), "Audio Stream", 1, 5678},
      {"first match wins", listOf({{"Screen Nail", 1}, {"Screen Nail", 2}}), "Screen Nail", 0, 1},
      {"a longer name containing the wanted one", listOf({{"Root", 0, true}, {"My Screen Nail 2", 9}}),
       "Screen Nail", 1, 9},
      {"case-sensitive", listOf({{"screen nail", 1}}), "Screen Nail", -1, kUntouched},
      {"a storage entry's class id is stepped over",
       listOf({{"Root", 0, true}, {"Data", 0, true}, {"Audio Stream", 300}}), "Audio Stream", 2, 300},
      {"a storage matches by name with its marker size", listOf({{"Screen Nail", 0, true}}), "Screen Nail", 0,
       0xFFFFFFFF},
      {"empty name matches the first entry", listOf({{"Root", 0, true}, {"Screen Nail", 3}}), "", 0, 0xFFFFFFFF},
      {"a unit 00 xx ends the narrowed name; the rest is stepped over",
       contentsListSegmentRaw(2, concat({withUnits, contentsEntryBytes({"Screen Nail", 7})})), "Screen Nail", 1, 7},
      {"the text before a 00 xx unit still matches",
       contentsListSegmentRaw(1, withUnits), "Ab", 0, 0x10},
      {"255 characters are compared", listOf({{x244 + "Screen Nail", 5}}), "Screen Nail", 0, 5},
      {"the 256th character is dropped", listOf({{x245 + "Screen Nail", 5}}), "Screen Nail", -1, kUntouched},
      {"a long name's tail is still stepped over", listOf({{x245 + "Screen Nail", 5}, {"Screen Nail", 6}}),
       "Screen Nail", 1, 6},
      {"no entry matches", listOf({{"Screen Nail", 1}, {"Camera Data", 2}}), "Audio Stream", -1, kUntouched},
      {"count 0 with entries behind", contentsListSegment(std::vector<ContentsEntry>{{"Screen Nail", 1}}, 0),
       "Screen Nail", -1, kUntouched},
      {"no contents list", concat({app0, stream}), "Screen Nail", -1, kUntouched},
      {"the list is found behind other segments",
       concat({app0, stream, listOf({{"Root", 0, true}, {"Screen Nail", 42}})}), "Screen Nail", 1, 42},
      {"a count larger than the entries present",
       contentsListSegment(std::vector<ContentsEntry>{{"Screen Nail", 1}}, 3), "Audio Stream", -1, kUntouched},
  };
}

TEST(ContentsListTest, FindsEntriesByName) {
  for (const auto& c : lookupCases()) {
    SCOPED_TRACE(c.name);
    std::uint32_t size = kUntouched;
    EXPECT_EQ(findContentsEntry(c.block, c.wanted, &size), c.index);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(findContentsEntry(c.block, c.wanted), c.index);
  }
}

// An entry must lie wholly inside the contents-list segment (start + 2 + L)
// and inside the block, even when the bytes behind the segment would
// complete it.
TEST(ContentsListTest, EntryRunningPastTheSegmentOrBlockIsNotFound) {
  const Bytes good = listOf({{"Root", 0, true}, {"Screen Nail", 42}});
  const Bytes tail(64, 0);  // zero bytes would end any name at once
  std::uint32_t size = kUntouched;
  ASSERT_EQ(findContentsEntry(good, "Screen Nail"), 1);

  // Shortening the length field by one cuts off the last byte of the 00 00 terminator.
  Bytes shortened = concat({good, tail});
  ASSERT_TRUE(writeU16(shortened, 2, static_cast<std::uint16_t>(good.size() - 3), Endian::big));
  EXPECT_EQ(findContentsEntry(shortened, "Screen Nail", &size), -1);

  // A storage's class identifier cut by the segment's end one byte short:
  // the next entry would begin one byte behind the end, and the entry that
  // does stand there in the block is not the list's.
  Bytes storage = contentsEntryBytes({"Root", 0, true});
  storage.pop_back();
  const Bytes behind = concat({Bytes{0x00}, contentsEntryBytes({"Screen Nail", 42}), tail});
  EXPECT_EQ(findContentsEntry(concat({contentsListSegmentRaw(2, storage), behind}), "Screen Nail", &size), -1);

  // The same list cut at the end of the block, one byte at a time.
  const std::size_t lastEntry = contentsEntryBytes({"Screen Nail", 42}).size();
  for (std::size_t cut = 1; cut <= lastEntry; ++cut) {
    SCOPED_TRACE(cut);
    const fixtures::ExactCopy truncated(ByteView(good).first(good.size() - cut));
    EXPECT_EQ(findContentsEntry(truncated, "Screen Nail", &size), -1);
  }
  EXPECT_EQ(size, kUntouched);
}

}  // namespace
}  // namespace lumquist
