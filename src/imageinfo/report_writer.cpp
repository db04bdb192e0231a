#include "imageinfo/report_writer.h"

#include <algorithm>
#include <bit>
#include <cstdarg>

#include "imageinfo/report_rows.h"

namespace lumquist {

namespace {

// The longest value printed by one call is a signed hundredth such as
// "-21474836.48", far below this.
constexpr std::size_t kValueBufferSize = 64;

[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...) {
  char buffer[kValueBufferSize];
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// A 16.16 fixed-point gain in single precision: the 24 most significant bits
// are kept and the lower ones dropped (toward zero), so the conversion is
// exact; the scaling by a power of two is exact as well.
float gainValue(std::uint32_t v) {
  const auto width = static_cast<unsigned>(std::bit_width(v));
  if (width > 24) v &= ~((std::uint32_t{1} << (width - 24)) - 1);
  return static_cast<float>(v) * (1.0f / 65536.0f);
}

// A scaled field as the double it stands for, read as signed when the field is.
double scaled(const RecordField& f, std::uint32_t v, double divisor) {
  const double d = f.kind == FieldKind::i32 ? static_cast<double>(static_cast<std::int32_t>(v)) : static_cast<double>(v);
  return d / divisor;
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
  const auto byte = [](std::uint32_t x, unsigned shift) { return static_cast<unsigned>((x >> shift) & 0xFFu); };

  switch (row.notation) {
    case Notation::decimalLong: appendf(out, "%lu", static_cast<unsigned long>(v)); break;
    case Notation::decimal: appendf(out, "%u", static_cast<unsigned>(v)); break;
    case Notation::hex: appendf(out, "%x", static_cast<unsigned>(v)); break;
    case Notation::hexLong: appendf(out, "%lx", static_cast<unsigned long>(v)); break;
    case Notation::hex8: appendf(out, "%08x", static_cast<unsigned>(v)); break;
    case Notation::version: appendf(out, "%u.%u.%u", byte(v, 24), byte(v, 16), byte(v, 8)); break;
    case Notation::date: appendf(out, "%02x/%02x/%02x", byte(v, 16), byte(v, 8), byte(v, 0)); break;
    case Notation::time: appendf(out, "%02x:%02x:%02x", byte(v, 16), byte(v, 8), byte(v, 0)); break;
    case Notation::hundredths: appendf(out, "%.2f", scaled(f, v, 100.0)); break;
    case Notation::thousandths: appendf(out, "%.3f", scaled(f, v, 1000.0)); break;
    case Notation::gain: appendf(out, "%.4f", static_cast<double>(gainValue(v))); break;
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
        const auto word = static_cast<unsigned>(f.load(info, i));
        if (properties && row.notation == Notation::reservedWordBlankPadded) {
          appendf(out, "%8x", word);
        } else {
          appendf(out, "%08x", word);
        }
      }
      break;
  }
}

std::string formatImageInfo(const ImageInfo& info, bool properties) {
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
  const std::string report = formatImageInfo(info, propertiesFormat == 1);
  std::fwrite(report.data(), 1, report.size(), stream);
}

}  // namespace lumquist
