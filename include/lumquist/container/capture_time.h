#pragma once

// When the photo was taken, as the camera's EXIF says it: DateTimeOriginal
// (tag 0x9003 of the Exif IFD, EXIF 2.2 section 4.6.5), an ASCII value
// "YYYY:MM:DD HH:MM:SS" in the camera's local time, with no zone. Cameras
// write blanks or zeros when the clock was not set; such a value, and any
// other that is not a date of the calendar, is no capture time.
//
// This is the EXIF's time, not the image-info record's own date and time
// strings, which keep whatever form the camera chose.

#include <lumquist/cxx20.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <lumquist/container/segment.h>

namespace lumquist {

inline constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;

struct CaptureTime {
  std::uint16_t year = 0;  // 1 to 9999
  std::uint8_t month = 0;  // 1 to 12
  std::uint8_t day = 0;    // 1 to the month's last
  std::uint8_t hour = 0;   // 0 to 23
  std::uint8_t minute = 0;
  std::uint8_t second = 0;  // 0 to 59

  // Earlier times first.
  friend auto operator<=>(const CaptureTime&, const CaptureTime&) = default;
};

// The first 19 characters of an EXIF date-time value, read strictly: the
// digits and separators where EXIF puts them, and a time of the calendar.
std::optional<CaptureTime> parseExifDateTime(std::string_view text);

// The first DateTimeOriginal entry of the segment's Exif IFD, if it is of
// type ASCII, holds at least 19 characters lying wholly inside the segment,
// and parses. Every read stays inside the segment.
std::optional<CaptureTime> findCaptureTime(const Segment& app1);

// ISO 8601 without a zone: "1999-01-27T12:13:14".
std::string isoDateTime(const CaptureTime& time);

}  // namespace lumquist
