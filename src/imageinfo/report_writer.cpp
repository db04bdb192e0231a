#include <lumquist/imageinfo/report_writer.h>

#include <algorithm>
#include <bit>
#include <charconv>

#include "imageinfo/report_json.h"
#include "imageinfo/report_rows.h"

namespace lumquist {

namespace {

// A gain with `precision` decimals. to_chars prints exactly what "%.*f"
// prints in the C locale (the value rounded correctly, ties to even), at a
// fraction of a printf call's cost.
void appendFixed(std::string& out, double value, int precision) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Integers are formatted with to_chars, which prints exactly what "%u", "%x"
// and their zero- or blank-padded widths print, at a fraction of the cost of
// a printf call; a report has a hundred of them.
void appendNumber(std::string& out, std::uint32_t v, int base, std::size_t width = 0, char pad = '0') {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, base);
  const auto n = static_cast<std::size_t>(result.ptr - buffer);
  if (n < width) out.append(width - n, pad);
  out.append(buffer, n);
}

// Three bytes of a field joined by `separator`, as "%u.%u.%u" or "%02x/%02x/%02x" print them.
void appendTriple(std::string& out, std::uint32_t v, unsigned firstShift, char separator, int base, std::size_t width) {
  for (unsigned i = 0; i < 3; ++i) {
    if (i > 0) out.push_back(separator);
    appendNumber(out, (v >> (firstShift - 8 * i)) & 0xFFu, base, width);
  }
}

// A 16.16 fixed-point gain in single precision: the 24 most significant bits
// are kept and the lower ones dropped (toward zero), so the conversion is
// exact; the scaling by a power of two is exact as well.
float gainValue(std::uint32_t v) {
  const auto width = static_cast<unsigned>(std::bit_width(v));
  if (width > 24) v &= ~((std::uint32_t{1} << (width - 24)) - 1);
  return static_cast<float>(v) * (1.0f / 65536.0f);
}

// A field as the integer it stands for, read as signed when the field is.
std::int64_t signedValue(const RecordField& f, std::uint32_t v) {
  return f.kind == FieldKind::i32 ? std::int64_t{static_cast<std::int32_t>(v)} : std::int64_t{v};
}

// v / divisor with as many decimals as divisor has zeros, as "%.2f" or
// "%.3f" prints the double v / divisor: for any 32-bit v that double lies far
// closer to the exact quotient than half a last decimal, so printf prints the
// exact quotient, which this prints from the integers.
void appendScaled(std::string& out, std::int64_t v, std::uint32_t divisor, std::size_t decimals) {
  if (v < 0) out.push_back('-');
  const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
  appendNumber(out, static_cast<std::uint32_t>(magnitude / divisor), 10);
  out.push_back('.');
  appendNumber(out, static_cast<std::uint32_t>(magnitude % divisor), 10, decimals);
}

// The bytes of a character field up to its first NUL, at most its width.
std::string_view textOf(std::span<const char> field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

}  // namespace

void appendReportValue(std::string& out, const ReportRow& row, const ImageInfo& info, bool properties) {
  const RecordField& f = row.recordField();
  const std::uint32_t v = f.isNumeric() ? f.load(info, 0) : 0;
  switch (row.notation) {
    case Notation::decimalWideRead:
    case Notation::decimal: appendNumber(out, v, 10); break;
    case Notation::hex:
    case Notation::hexWideRead: appendNumber(out, v, 16); break;
    case Notation::hex8: appendNumber(out, v, 16, 8); break;
    case Notation::version: appendTriple(out, v, 24, '.', 10, 0); break;
    case Notation::date: appendTriple(out, v, 16, '/', 16, 2); break;
    case Notation::time: appendTriple(out, v, 16, ':', 16, 2); break;
    case Notation::hundredths: appendScaled(out, signedValue(f, v), 100, 2); break;
    case Notation::thousandths: appendScaled(out, signedValue(f, v), 1000, 3); break;
    case Notation::gain: appendFixed(out, static_cast<double>(gainValue(v)), 4); break;
    case Notation::text: out.append(textOf(f.text(info))); break;
    case Notation::fileType: {
      const std::string_view type = textOf(f.text(info));
      // The properties form right-aligns a shorter type in four columns.
      if (properties) out.append(4 - type.size(), ' ');
      out.append(type);
      break;
    }
    case Notation::reservedWords:
    case Notation::reservedWordBlankPadded:
      for (std::size_t i = 0; i < f.count(); ++i) {
        const bool blankPadded = properties && row.notation == Notation::reservedWordBlankPadded;
        appendNumber(out, f.load(info, i), 16, 8, blankPadded ? ' ' : '0');
      }
      break;
  }
}

std::string reportValue(const ReportRow& row, const ImageInfo& info) {
  std::string value;
  appendReportValue(value, row, info, false);
  return value;
}

std::string formatImageInfo(const ImageInfo& info, ReportForm form) {
  if (form == ReportForm::json) return formatImageInfoJson(info);
  const bool properties = form == ReportForm::properties;
  std::string out;
  out.reserve(4096);
  if (properties) {
    out.append(kPropertiesComment);
    out.push_back('\n');
  }
  for (const ReportRow& row : kReportRows) {
    out.append(properties ? row.key : row.label);
    out.push_back(properties ? '=' : '\t');
    appendReportValue(out, row, info, properties);
    out.push_back('\n');
  }
  return out;
}

void writeImageInfo(const ImageInfo& info, std::FILE* stream, std::uint8_t propertiesFormat) {
  if (stream == nullptr) return;
  const std::string report = formatImageInfo(info, propertiesFormat == 1 ? ReportForm::properties : ReportForm::text);
  std::fwrite(report.data(), 1, report.size(), stream);
}

}  // namespace lumquist
