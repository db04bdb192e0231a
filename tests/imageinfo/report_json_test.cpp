#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <lumquist/imageinfo/report_writer.h>

#include "fixtures/digita_file.h"
#include "fixtures/temp_dir.h"
#include "imageinfo/record_layout.h"
#include "imageinfo/report_rows.h"
#include "imageinfo/report_values.h"
#include "samples.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::TempDir;

// Lines of "key TAB value" as json_values.py prints them.
using Shown = std::vector<std::string>;

// Parses the JSON with python3's json module, an independent parser.
Shown parsedByPython(const std::string& json) {
  TempDir dir;
  const std::string file = dir.file("report.json");
  dir.writeFile("report.json", ByteView(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  const std::string command = std::string("'") + LUMQUIST_PYTHON + "' '" + LUMQUIST_JSON_VALUES + "' '" + file + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << "python3 rejected the JSON";
  Shown lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What every row must parse to. The scaled, version, date and time rows
// carry the text report's value; `strings` gives the expected text of any
// string field that is not plain printable ASCII; the last key, "captured",
// holds `captured`, a string, or null.
Shown expectedValues(const ImageInfo& info, const std::map<std::string, std::string>& strings = {},
                     const std::string& captured = "null") {
  Shown lines;
  for (const ReportRow& row : kReportRows) {
    std::string reported;  // the value of the row's line in the text report
    appendReportValue(reported, row, info, false);
    const RecordField& f = row.recordField();
    const std::string name(f.name);
    std::string shown;
    switch (row.notation) {
      case Notation::hundredths:
      case Notation::thousandths:
      case Notation::gain: shown = "num:" + reported; break;
      case Notation::version:
      case Notation::date:
      case Notation::time: shown = "str:" + reported; break;
      case Notation::text:
      case Notation::fileType:
        if (strings.contains(name)) {
          shown = "str:" + strings.at(name);
        } else {
          for (const char c : reported) EXPECT_TRUE(c >= ' ' && c <= '~' && c != '\\') << name;
          shown = "str:" + reported;
        }
        break;
      case Notation::reservedWords:
      case Notation::reservedWordBlankPadded:
        shown = "list:";
        for (std::size_t i = 0; i < f.count(); ++i) shown += (i ? ",int:" : "int:") + std::to_string(f.load(info, i));
        break;
      default: shown = "int:" + std::to_string(f.load(info, 0)); break;
    }
    lines.push_back(name + "\t" + shown);
  }
  lines.push_back("captured\t" + captured);
  return lines;
}

void expectSame(const Shown& got, const Shown& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "row " << i + 1;
}

TEST(ReportJson, EveryKeyAndValueOfARecord) {
  ImageInfo info = test::realisticRecord();
  info.exposureValue = 0xFFFFFFFF;  // 42949672.95
  info.strobeComp = -1;             // -0.01
  expectSame(parsedByPython(formatImageInfo(info, ReportForm::json)), expectedValues(info));
  // The capture time comes from the EXIF, not the record: the caller passes it.
  expectSame(parsedByPython(formatImageInfo(info, ReportForm::json, CaptureTime{1999, 1, 27, 12, 13, 14})),
             expectedValues(info, {}, "str:1999-01-27T12:13:14"));
  // The other forms do not show it.
  EXPECT_EQ(formatImageInfo(info, ReportForm::text, CaptureTime{1999, 1, 27, 12, 13, 14}),
            formatImageInfo(info, ReportForm::text));
}

TEST(ReportJson, ZeroRecordLayout) {
  const std::string json = formatImageInfo(ImageInfo{}, ReportForm::json);
  EXPECT_TRUE(json.starts_with("{\n  \"imageInfoVersion\": \"0.0.0\",\n  \"imageInfoSize\": 0,\n  \"vendorName\": \"\",\n"));
  EXPECT_NE(json.find("\n  \"imageFileType\": \"\",\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"exposureValue\": 0.00,\n  \"shutterSpeed\": 0.000,\n"), std::string::npos);
  EXPECT_NE(json.find("\n  \"whiteBalanceRedValue\": 0.0000,\n"), std::string::npos);
  EXPECT_TRUE(
      json.ends_with("\n  \"imageReserved\": [0],\n  \"headerReserved\": [0, 0, 0],\n  \"captured\": null\n}\n"));
  expectSame(parsedByPython(json), expectedValues(ImageInfo{}));
}

// Quotes, backslashes and control bytes are escaped; valid UTF-8 stays; each
// maximal invalid subpart (a stray byte, a sequence cut short) becomes one
// U+FFFD, as Unicode recommends.
TEST(ReportJson, HostileStringsRoundTrip) {
  ImageInfo info = test::realisticRecord();
  test::setText(info.vendorName, "q\"b\\s\tt\nn\x01\x1f\x7f/");
  test::setText(info.productName, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7");
  test::setText(info.userCaption, "a\xFF" "b\x80" "c");
  // Fills the field, cut inside a character. (Built by append: g++ 12 warns
  // falsely about operator+ on a string temporary.)
  const std::string xs(31, 'x');
  test::setText(info.userCopyright, std::string(xs).append("\xC3"));
  test::setText(info.watermark, "\xE2\x82");
  test::setText(info.userString01, "\xC0\xAF|\xED\xA0\x80|");
  test::setText(info.imageFileType, "\"\\\x01\xE9");
  const std::map<std::string, std::string> strings = {
      {"vendorName", "q\"b\\u{5c}s\\u{9}t\\u{a}n\\u{1}\\u{1f}\\u{7f}/"},
      {"productName", "caf\\u{e9} \\u{20ac} \\u{1f4f7}"},
      {"userCaption", "a\\u{fffd}b\\u{fffd}c"},
      {"userCopyright", std::string(xs).append("\\u{fffd}")},
      {"watermark", "\\u{fffd}"},
      {"userString01", "\\u{fffd}\\u{fffd}|\\u{fffd}\\u{fffd}\\u{fffd}|"},
      {"imageFileType", "\"\\u{5c}\\u{1}\\u{fffd}"},
  };
  expectSame(parsedByPython(formatImageInfo(info, ReportForm::json)), expectedValues(info, strings));
}

}  // namespace
}  // namespace lumquist
