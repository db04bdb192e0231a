// Fuzz target: the JSON report of arbitrary records.
//
// The first 1021 bytes of the input are a record as a MakerNote holds it
// (big-endian); shorter inputs are padded with zeros. Its JSON report must
// parse, with a parser of its own, as one object with a key per report row,
// in report order, whatever bytes the record's texts hold.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

#include "imageinfo/report_rows.h"

#include "require.h"

using namespace lumquist;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kImageInfoRecordSize> bytes{};
  std::copy(data, data + std::min(size, bytes.size()), bytes.begin());
  const ImageInfo info = decodeImageInfo(bytes);

  const auto json = nlohmann::ordered_json::parse(formatImageInfo(info, ReportForm::json), nullptr, false);
  require(!json.is_discarded() && json.is_object() && json.size() == kReportRows.size() + 1,
          "the JSON report is one object with a key per row and the capture time");
  std::size_t i = 0;
  for (const auto& [key, value] : json.items()) {
    if (i == kReportRows.size()) {
      require(key == "captured" && value.is_null(), "the capture time last, null for a record alone");
      break;
    }
    require(key == kReportRows[i].key.substr(kPropertiesKeyPrefix.size()), "keys in report order");
    ++i;
  }
  return 0;
}
