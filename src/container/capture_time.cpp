#include <lumquist/container/capture_time.h>

#include <cstddef>

#include "container/maker_note.h"
#include "container/tiff.h"

namespace lumquist {

namespace {

constexpr std::uint16_t kTypeAscii = 2;
constexpr std::size_t kDateTimeLength = 19;  // "YYYY:MM:DD HH:MM:SS"

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of `width` digits at `at`, or nullopt.
std::optional<unsigned> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

unsigned daysIn(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CaptureTime> parseExifDateTime(std::string_view text) {
  if (text.size() < kDateTimeLength) return std::nullopt;
  for (const std::size_t at : {std::size_t{4}, std::size_t{7}, std::size_t{13}, std::size_t{16}}) {
    if (text[at] != ':') return std::nullopt;
  }
  if (text[10] != ' ') return std::nullopt;
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  const auto second = digitsAt(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > daysIn(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return CaptureTime{static_cast<std::uint16_t>(*year), static_cast<std::uint8_t>(*month),
                     static_cast<std::uint8_t>(*day),  static_cast<std::uint8_t>(*hour),
                     static_cast<std::uint8_t>(*minute), static_cast<std::uint8_t>(*second)};
}

std::optional<CaptureTime> findCaptureTime(const Segment& app1) {
  ExifIfd exif;
  if (findExifIfd(app1, exif) != RecordFault::none) return std::nullopt;
  const auto entry = exif.ifd.first(kTagDateTimeOriginal);
  // 19 characters never fit the 4-byte value field: the value is an offset.
  if (!entry || entry->type != kTypeAscii || entry->count < kDateTimeLength) return std::nullopt;
  const auto text = subView(exif.tiff.data, entry->value, kDateTimeLength);
  if (!text) return std::nullopt;
  return parseExifDateTime(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::string isoDateTime(const CaptureTime& time) {
  std::string out = "0000-00-00T00:00:00";
  const auto put = [&out](std::size_t at, unsigned value, std::size_t width) {
    for (std::size_t i = width; i-- > 0; value /= 10) out[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, time.year, 4);
  put(5, time.month, 2);
  put(8, time.day, 2);
  put(11, time.hour, 2);
  put(14, time.minute, 2);
  put(17, time.second, 2);
  return out;
}

}  // namespace lumquist
