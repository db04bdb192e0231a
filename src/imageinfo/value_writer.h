#pragma once

// Writing one value of the image-info report, as "%u", "%x", "%.2f" and the
// other notations of the rows print it, into a buffer sized at compile time:
// the one path of the whole report (report_writer.cpp) and of a single
// value (report_values.cpp). In a header so that both inline it.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <lumquist/imageinfo/image_info.h>

#include "imageinfo/record_layout.h"
#include "imageinfo/report_rows.h"

namespace lumquist::report_text {

// A 16.16 fixed-point gain as the record's writer meant it, in single
// precision: the 24 most significant bits are kept and the lower ones
// dropped (toward zero), so the conversion is exact, and so is the scaling
// by a power of two. The value is then exactly keptGainBits(v) / 65536.
inline std::uint32_t keptGainBits(std::uint32_t v) {
  const auto width = static_cast<unsigned>(std::bit_width(v));
  if (width > 24) v &= ~((std::uint32_t{1} << (width - 24)) - 1);
  return v;
}

constexpr std::array<std::uint32_t, 10> kPowersOfTen = {1,      10,      100,      1000,      10000,
                                                        100000, 1000000, 10000000, 100000000, 1000000000};

// The number of digits "%u" prints for v.
constexpr std::size_t decimalDigits(std::uint32_t v) {
  const std::uint32_t u = v | 1u;  // as many digits as v, and 0 has one
  // bit_width * log10(2), at most one too large, then corrected.
  const auto guess = (static_cast<std::size_t>(std::bit_width(u)) * 1233) >> 12;
  return guess + 1 - (u < kPowersOfTen[guess] ? 1 : 0);
}
consteval bool decimalDigitsAreRight() {
  for (std::size_t k = 1; k < kPowersOfTen.size(); ++k) {
    if (decimalDigits(kPowersOfTen[k] - 1) != k || decimalDigits(kPowersOfTen[k]) != k + 1) return false;
  }
  return decimalDigits(0) == 1 && decimalDigits(0xFFFFFFFFu) == 10;
}
static_assert(decimalDigitsAreRight());

// The number of digits "%x" prints for v.
constexpr std::size_t hexDigits(std::uint32_t v) {
  return v == 0 ? 1 : (static_cast<std::size_t>(std::bit_width(v)) + 3) / 4;
}

// The writing routines below write into `out` from index `at` on and return
// the index behind what they wrote. `out` is sized, at compile time, from
// longestValue for everything written into it, and the position is an index
// passed by value: no pointer is formed past the buffer, and the position
// stays in a register instead of being reloaded after every character
// stored. The number routines print exactly what "%u", "%x" and their zero-
// or blank-padded widths print.
using ReportText = std::span<char>;

inline std::size_t put(ReportText out, std::size_t at, char c) {
  out[at] = c;
  return at + 1;
}

inline std::size_t put(ReportText out, std::size_t at, std::string_view s) {
  std::copy(s.begin(), s.end(), out.subspan(at, s.size()).begin());
  return at + s.size();
}

constexpr std::string_view kDigits = "0123456789abcdef";

// v in exactly `count` digits of Base, with leading zeros; count is at least
// the number of digits v has.
template <std::uint32_t Base>
std::size_t putDigits(ReportText out, std::size_t at, std::uint32_t v, std::size_t count) {
  const auto digits = out.subspan(at, count);
  for (std::size_t i = count; i > 0; v /= Base) digits[--i] = kDigits[v % Base];
  return at + count;
}

// "%u". Inlined: a report has a hundred of them, most
// of them a single digit.
[[gnu::always_inline]] inline std::size_t putDecimal(ReportText out, std::size_t at, std::uint32_t v) {
  if (v < 10) return put(out, at, static_cast<char>('0' + v));
  return putDigits<10>(out, at, v, decimalDigits(v));
}

// "%x", or "%0*x" / "%*x" for a width and a pad character.
inline std::size_t putHex(ReportText out, std::size_t at, std::uint32_t v, std::size_t width = 0, char pad = '0') {
  const std::size_t n = hexDigits(v);
  if (pad != '0') {
    for (; width > n; --width) at = put(out, at, pad);
  }
  return putDigits<16>(out, at, v, std::max(n, width));
}

// "%08x": always eight digits, so the loop has a fixed length.
inline std::size_t putHex8(ReportText out, std::size_t at, std::uint32_t v) { return putDigits<16>(out, at, v, 8); }

// Three bytes of a field joined by `separator`, as "%u.%u.%u" or
// "%02x/%02x/%02x" print them.
inline std::size_t putTriple(ReportText out, std::size_t at, std::uint32_t v, unsigned firstShift, char separator,
                      bool hex) {
  for (unsigned i = 0; i < 3; ++i) {
    if (i > 0) at = put(out, at, separator);
    const std::uint32_t b = (v >> (firstShift - 8 * i)) & 0xFFu;
    at = hex ? putDigits<16>(out, at, b, 2) : putDecimal(out, at, b);
  }
  return at;
}

// v / divisor with as many decimals as divisor has zeros, as "%.2f" or
// "%.3f" prints the double v / divisor: for any 32-bit v that double lies far
// closer to the exact quotient than half a last decimal, so printf prints
// the exact quotient, which this prints from the integers.
inline std::size_t putScaled(ReportText out, std::size_t at, std::int64_t v, std::uint32_t divisor, std::size_t decimals) {
  if (v < 0) at = put(out, at, '-');
  const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
  at = putDecimal(out, at, static_cast<std::uint32_t>(magnitude / divisor));
  at = put(out, at, '.');
  return putDigits<10>(out, at, static_cast<std::uint32_t>(magnitude % divisor), decimals);
}

// "%.4f" of a gain. printf prints the exact value g / 65536 rounded to four
// places, to nearest with ties to even; that is done here from the integers
// (the fraction times 10,000 over 65,536), a tenth of the cost of a
// conversion of the double.
inline std::size_t putGain(ReportText out, std::size_t at, std::uint32_t v) {
  const std::uint32_t g = keptGainBits(v);
  std::uint32_t whole = g >> 16;
  const std::uint64_t scaled = std::uint64_t{g & 0xFFFFu} * 10000;
  auto places = static_cast<std::uint32_t>(scaled >> 16);
  const std::uint64_t rest = scaled & 0xFFFFu;
  if (rest > 0x8000u || (rest == 0x8000u && (places & 1u) != 0)) ++places;
  if (places == 10000) {
    places = 0;
    ++whole;
  }
  at = putDecimal(out, at, whole);
  at = put(out, at, '.');
  return putDigits<10>(out, at, places, 4);
}

// The length of a character field's text: up to its first NUL, at most its
// width. Most fields are short or empty, so a plain scan ends sooner than a
// call would.
inline std::size_t textLength(std::span<const char> field) {
  return static_cast<std::size_t>(std::find(field.begin(), field.end(), '\0') - field.begin());
}

// One value as the report writes it behind the label (text form) or the key
// and "=" (properties form); at most longestValue characters.
template <Notation N>
[[gnu::always_inline]] inline std::size_t putValue(ReportText out, std::size_t at, const RecordField& field,
                                                   const ImageInfo& info, bool properties) {
  if constexpr (N == Notation::text) {
    const auto text = field.text(info);
    return put(out, at, std::string_view(text.data(), textLength(text)));
  } else if constexpr (N == Notation::fileType) {
    const auto type = field.text(info);
    const std::size_t n = textLength(type);
    // The properties form right-aligns a shorter type in four columns.
    if (properties) {
      for (std::size_t i = n; i < type.size(); ++i) at = put(out, at, ' ');
    }
    return put(out, at, std::string_view(type.data(), n));
  } else if constexpr (N == Notation::reservedWords || N == Notation::reservedWordBlankPadded) {
    const bool blankPadded = properties && N == Notation::reservedWordBlankPadded;
    for (std::size_t i = 0; i < field.count(); ++i) {
      at = blankPadded ? putHex(out, at, field.load(info, i), 8, ' ') : putHex8(out, at, field.load(info, i));
    }
    return at;
  } else {
    const std::uint32_t v = field.load(info, 0);
    // A scaled field as the integer it stands for, read as signed when the field is.
    const auto value = [&] {
      return field.kind == FieldKind::i32 ? std::int64_t{static_cast<std::int32_t>(v)} : std::int64_t{v};
    };
    if constexpr (N == Notation::decimalWideRead || N == Notation::decimal) return putDecimal(out, at, v);
    else if constexpr (N == Notation::hex || N == Notation::hexWideRead) return putHex(out, at, v);
    else if constexpr (N == Notation::hex8) return putHex8(out, at, v);
    else if constexpr (N == Notation::version) return putTriple(out, at, v, 24, '.', false);
    else if constexpr (N == Notation::date) return putTriple(out, at, v, 16, '/', true);
    else if constexpr (N == Notation::time) return putTriple(out, at, v, 16, ':', true);
    else if constexpr (N == Notation::hundredths) return putScaled(out, at, value(), 100, 2);
    else if constexpr (N == Notation::thousandths) return putScaled(out, at, value(), 1000, 3);
    else if constexpr (N == Notation::gain) return putGain(out, at, v);
    else static_assert(N != N, "every notation is written");
  }
}

// `row`'s value, written at `at`; the one path of the whole report and of
// a single value.
[[gnu::always_inline]] inline std::size_t putRowValue(ReportText out, std::size_t at, const ReportRow& row,
                                                      const ImageInfo& info, bool properties) {
  const RecordField& f = row.recordField();
  switch (row.notation) {
    case Notation::decimalWideRead: return putValue<Notation::decimalWideRead>(out, at, f, info, properties);
    case Notation::decimal: return putValue<Notation::decimal>(out, at, f, info, properties);
    case Notation::hex: return putValue<Notation::hex>(out, at, f, info, properties);
    case Notation::hexWideRead: return putValue<Notation::hexWideRead>(out, at, f, info, properties);
    case Notation::hex8: return putValue<Notation::hex8>(out, at, f, info, properties);
    case Notation::version: return putValue<Notation::version>(out, at, f, info, properties);
    case Notation::date: return putValue<Notation::date>(out, at, f, info, properties);
    case Notation::time: return putValue<Notation::time>(out, at, f, info, properties);
    case Notation::fileType: return putValue<Notation::fileType>(out, at, f, info, properties);
    case Notation::hundredths: return putValue<Notation::hundredths>(out, at, f, info, properties);
    case Notation::thousandths: return putValue<Notation::thousandths>(out, at, f, info, properties);
    case Notation::gain: return putValue<Notation::gain>(out, at, f, info, properties);
    case Notation::text: return putValue<Notation::text>(out, at, f, info, properties);
    case Notation::reservedWords: return putValue<Notation::reservedWords>(out, at, f, info, properties);
    case Notation::reservedWordBlankPadded:
      return putValue<Notation::reservedWordBlankPadded>(out, at, f, info, properties);
  }
  return at;
}

consteval std::size_t longestOfAllValues() {
  std::size_t n = 0;
  for (const ReportRow& row : kReportRows) n = std::max(n, longestValue(row));
  return n;
}

}  // namespace lumquist::report_text
