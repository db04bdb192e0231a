#include <lumquist/imageinfo/report_writer.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "imageinfo/report_json.h"
#include "imageinfo/report_rows.h"
#include "imageinfo/value_writer.h"

namespace lumquist {

namespace {

using namespace report_text;

// The longest report each form can make: every line at its longest value.
template <bool Properties>
consteval std::size_t longestReport() {
  std::size_t n = Properties ? kPropertiesComment.size() + 1 : 0;
  for (const ReportRow& row : kReportRows) n += (Properties ? row.key : row.label).size() + 1 + longestValue(row) + 1;
  return n;
}

// What stands in front of each row's value: its label and a TAB (text form)
// or its key and "=" (properties form), all rows' back to back.
template <bool Properties>
consteval std::size_t prefixesSize() {
  std::size_t n = 0;
  for (const ReportRow& row : kReportRows) n += (Properties ? row.key : row.label).size() + 1;
  return n;
}

template <bool Properties>
consteval std::size_t longestPrefix() {
  std::size_t n = 0;
  for (const ReportRow& row : kReportRows) n = std::max(n, (Properties ? row.key : row.label).size() + 1);
  return n;
}

// A prefix is copied longestPrefix bytes at a time, a few moves where a copy
// of its own length would be a call; the position then moves over the
// prefix only, and what follows writes over the rest. The padding behind
// the last prefix keeps that copy inside the table.
template <bool Properties>
struct LinePrefixes {
  static constexpr std::size_t kCopy = longestPrefix<Properties>();
  std::array<char, prefixesSize<Properties>() + kCopy> text{};
  std::array<std::uint16_t, kReportRows.size() + 1> start{};
};

template <bool Properties>
consteval LinePrefixes<Properties> makeLinePrefixes() {
  LinePrefixes<Properties> p;
  std::size_t at = 0;
  for (std::size_t i = 0; i < kReportRows.size(); ++i) {
    p.start[i] = static_cast<std::uint16_t>(at);
    for (char c : Properties ? kReportRows[i].key : kReportRows[i].label) p.text[at++] = c;
    p.text[at++] = Properties ? '=' : '\t';
  }
  p.start[kReportRows.size()] = static_cast<std::uint16_t>(at);
  return p;
}

template <bool Properties>
constexpr LinePrefixes<Properties> kLinePrefixes = makeLinePrefixes<Properties>();

// Every line goes through the one path a single value takes (putRowValue),
// into one buffer sized for the longest report and the prefix copy's reach
// past it, then into the result in one copy. Rows expanded at compile time
// saved about 4,300 instructions a report, less than the -I bench can tell
// from its noise.
template <bool Properties>
std::string formatReport(const ImageInfo& info) {
  constexpr const LinePrefixes<Properties>& kPrefixes = kLinePrefixes<Properties>;
  constexpr std::size_t kSize = longestReport<Properties>() + kPrefixes.kCopy;
  static_assert(kSize <= 16384, "the report buffer lives on the stack");
  std::array<char, kSize> buffer;
  std::size_t at = 0;
  if constexpr (Properties) {
    at = put(buffer, at, kPropertiesComment);
    at = put(buffer, at, '\n');
  }
  for (std::size_t i = 0; i < kReportRows.size(); ++i) {
    const auto prefix = std::span(kPrefixes.text).subspan(kPrefixes.start[i]).template first<kPrefixes.kCopy>();
    std::copy(prefix.begin(), prefix.end(), ReportText(buffer).subspan(at, prefix.size()).begin());
    at += std::size_t{kPrefixes.start[i + 1]} - kPrefixes.start[i];
    at = putRowValue(buffer, at, kReportRows[i], info, Properties);
    at = put(buffer, at, '\n');
  }
  return std::string(buffer.data(), at);
}

}  // namespace

std::string formatImageInfo(const ImageInfo& info, ReportForm form, const std::optional<CaptureTime>& captured) {
  switch (form) {
    case ReportForm::json: return formatImageInfoJson(info, captured);
    case ReportForm::properties: return formatReport<true>(info);
    case ReportForm::text: break;
  }
  return formatReport<false>(info);
}

void writeImageInfo(const ImageInfo& info, std::FILE* stream, std::uint8_t propertiesFormat) {
  if (stream == nullptr) return;
  const std::string report = formatImageInfo(info, propertiesFormat == 1 ? ReportForm::properties : ReportForm::text);
  std::fwrite(report.data(), 1, report.size(), stream);
}

}  // namespace lumquist
