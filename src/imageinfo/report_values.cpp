#include "imageinfo/report_values.h"

#include <array>

#include "imageinfo/value_writer.h"

namespace lumquist {

void appendReportValue(std::string& out, const ReportRow& row, const ImageInfo& info, bool properties) {
  std::array<char, report_text::longestOfAllValues()> buffer;
  out.append(buffer.data(), report_text::putRowValue(buffer, 0, row, info, properties));
}

std::string reportValue(const ReportRow& row, const ImageInfo& info) {
  std::string value;
  appendReportValue(value, row, info, false);
  return value;
}

}  // namespace lumquist
