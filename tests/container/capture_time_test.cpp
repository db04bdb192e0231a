/*
 * Checks how a capture time is parsed from EXIF text, compared, and found inside an APP1 segment.
 * The parser is tested on plain strings first. The search tests then build segments with
 * ExifBuilder, pass them through timeIn and compare the result as ISO text, with "-" standing for
 * no time.
 */
#include <lumquist/container/capture_time.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixtures/exif_builder.h"

namespace lumquist {
namespace {

using fixtures::ExifBuilder;
using fixtures::Ifd;
using fixtures::TiffField;

// A segment that cannot be located and one without a valid time both give nullopt, so a "-" in the
// tables does not tell the two apart.
std::optional<CaptureTime> timeIn(const fixtures::Bytes& segment) {
  const auto app1 = segmentAt(ByteView(segment), 0);
  if (!app1) return std::nullopt;
  return findCaptureTime(*app1);
}

std::string iso(const std::optional<CaptureTime>& t) { return t ? isoDateTime(*t) : "-"; }

TEST(ParseExifDateTime, AcceptsTimesOfTheCalendarOnly) {
  // The row with month "1" has a trailing space that brings it to 19 characters, so it is refused
  // for its form and not for its length.
  const struct {
    std::string_view text;
    std::string_view iso;  // "-": no time
  } cases[] = {
      {"1999:01:27 12:13:14", "1999-01-27T12:13:14"},
      {"2000:02:29 00:00:00", "2000-02-29T00:00:00"},  // a leap year by the 400 rule
      {"0001:12:31 23:59:59", "0001-12-31T23:59:59"},
      {"1999:01:27 12:13:14 and more", "1999-01-27T12:13:14"},  // only 19 characters are read
      {"1900:02:29 00:00:00", "-"},  // not a leap year by the 100 rule
      {"1999:02:29 00:00:00", "-"},
      {"1999:04:31 00:00:00", "-"},
      {"1999:13:01 00:00:00", "-"},
      {"1999:00:01 00:00:00", "-"},
      {"1999:01:00 00:00:00", "-"},
      {"1999:01:27 24:00:00", "-"},
      {"1999:01:27 12:60:00", "-"},
      {"1999:01:27 12:13:60", "-"},
      {"0000:00:00 00:00:00", "-"},  // a clock that was never set
      {"    :  :     :  :  ", "-"},  // unknown, as EXIF writes it
      {"1999-01-27 12:13:14", "-"},
      {"1999:01:27T12:13:14", "-"},
      {"1999:1:27 12:13:14 ", "-"},
      {"1999:01:27 12:13:1", "-"},  // one character short
      {"", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(iso(parseExifDateTime(c.text)), c.iso);
  }
}

TEST(ParseExifDateTime, OrdersEarlierTimesFirst) {
  const auto a = parseExifDateTime("1999:01:27 12:13:14");
  const auto b = parseExifDateTime("1999:01:27 12:13:15");
  // Month, day and clock are all later than in the other two and only the year is earlier, so this
  // value sorts first only if the year is compared first.
  const auto c = parseExifDateTime("1998:12:31 23:59:59");
  // Guards the dereferences below, which are undefined on an empty optional.
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(*a, *b);
  EXPECT_LT(*c, *a);
  EXPECT_EQ(*a, *parseExifDateTime("1999:01:27 12:13:14"));
}

TEST(FindCaptureTime, ReadsDateTimeOriginalInEitherByteOrder) {
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    // The segment holds three times. The expected one is the first DateTimeOriginal added, so
    // neither DateTime nor a later duplicate may replace it.
    const fixtures::Bytes s = ExifBuilder()
                        .order(order)
                        .ifd0Field(fixtures::asciiField(0x0132, "2001:02:03 04:05:06"))  // DateTime: not this
                        .exifField(fixtures::asciiField(kTagDateTimeOriginal, "1999:01:27 12:13:14"))
                        .exifField(fixtures::asciiField(kTagDateTimeOriginal, "2002:02:02 02:02:02"))
                        .bytes();
    EXPECT_EQ(iso(timeIn(s)), "1999-01-27T12:13:14");
  }
}

TEST(FindCaptureTime, GivesNoTimeForWhatIsNotAWholeValidEntry) {
  // Each call returns a new builder, so a change made for one case cannot leak into another.
  const auto withTime = [] { return ExifBuilder().exifField(fixtures::asciiField(kTagDateTimeOriginal, "1999:01:27 12:13:14")); };
  TiffField undefinedType = fixtures::asciiField(kTagDateTimeOriginal, "1999:01:27 12:13:14");
  undefinedType.entry.type = fixtures::kTiffUndefined;
  TiffField shortCount = fixtures::asciiField(kTagDateTimeOriginal, "1999:01:27 12:13:14");
  // One less than the 19 characters of a full time, though the text itself is complete.
  shortCount.entry.count = 18;
  const fixtures::Bytes whole = withTime().bytes();
  const std::uint32_t valueAt = withTime().layout().valueArea;
  // With an offset of 0 the length computed below would not reach the value, and the two
  // segment-end cases would test nothing.
  ASSERT_NE(valueAt, 0u);
  // The segment's length field such that the value's last character is its last byte.
  const auto lengthToValueEnd = static_cast<std::uint16_t>(8 + valueAt + 19);
  // The two segment-end rows differ by one byte: the 19th character must lie inside the segment,
  // and nothing after it is needed. In the row near 2^32, 0xFFFFFFF0 + 19 wraps to 3 in 32 bits,
  // so a narrow sum would look valid.
  const struct {
    const char* name;
    fixtures::Bytes segment;
    std::string_view iso;
  } cases[] = {
      {"the whole entry", whole, "1999-01-27T12:13:14"},
      {"no DateTimeOriginal", ExifBuilder().bytes(), "-"},
      {"not of type ASCII", ExifBuilder().exifField(undefinedType).bytes(), "-"},
      {"fewer than 19 characters counted", ExifBuilder().exifField(shortCount).bytes(), "-"},
      {"a value that is not a time", ExifBuilder().exifField(fixtures::asciiField(kTagDateTimeOriginal, "0000:00:00 00:00:00")).bytes(), "-"},
      {"a segment ending with the value", withTime().lengthField(lengthToValueEnd).bytes(), "1999-01-27T12:13:14"},
      {"a segment ending one byte before", withTime().lengthField(lengthToValueEnd - 1).bytes(), "-"},
      {"an offset near 2^32", withTime().entryValue(Ifd::exif, kTagDateTimeOriginal, 0xFFFFFFF0u).bytes(), "-"},
      {"no Exif IFD", ExifBuilder().omitExifPointer().bytes(), "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(iso(timeIn(c.segment)), c.iso);
  }
}

}  // namespace
}  // namespace lumquist
