#include "imageinfo/report_json.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include <lumquist/imageinfo/report_writer.h>

#include "imageinfo/report_rows.h"
#include "imageinfo/report_values.h"

namespace lumquist {

namespace {

// A JSON string of `bytes`; invalid UTF-8 becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view bytes) {
  out.append(nlohmann::json(std::string(bytes)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void appendValue(std::string& out, const ReportRow& row, const ImageInfo& info) {
  const RecordField& f = row.recordField();
  switch (row.notation) {
    case Notation::decimalWideRead:
    case Notation::decimal:
    case Notation::hex:
    case Notation::hexWideRead:
    case Notation::hex8:
      out.append(std::to_string(f.load(info, 0)));
      return;
    case Notation::reservedWords:
    case Notation::reservedWordBlankPadded:
      out.push_back('[');
      for (std::size_t i = 0; i < f.count(); ++i) {
        if (i != 0) out.append(", ");
        out.append(std::to_string(f.load(info, i)));
      }
      out.push_back(']');
      return;
    case Notation::hundredths:
    case Notation::thousandths:
    case Notation::gain:
      // "%.Nf" of a finite value: always a valid JSON number.
      appendReportValue(out, row, info, false);
      return;
    case Notation::version:
    case Notation::date:
    case Notation::time:
    case Notation::fileType:
    case Notation::text: {
      std::string value;
      appendReportValue(value, row, info, false);
      appendJsonString(out, value);
      return;
    }
  }
}

}  // namespace

std::string formatImageInfoJson(const ImageInfo& info, const std::optional<CaptureTime>& captured) {
  std::string out;
  out.reserve(8192);
  out.append("{\n");
  for (std::size_t i = 0; i < kReportRows.size(); ++i) {
    const ReportRow& row = kReportRows[i];
    out.append("  ");
    appendJsonString(out, row.key.substr(kPropertiesKeyPrefix.size()));
    out.append(": ");
    appendValue(out, row, info);
    out.append(",\n");
  }
  out.append("  \"captured\": ");
  if (captured) appendJsonString(out, isoDateTime(*captured));
  else out.append("null");
  out.append("\n}\n");
  return out;
}

}  // namespace lumquist
