#include <lumquist/imageinfo/report_reader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include <lumquist/imageinfo/report_writer.h>

#include "fixtures/temp_dir.h"
#include "imageinfo/report_rows.h"
#include "samples.h"

namespace lumquist {
namespace {

using test::differingFields;
using test::setText;
using namespace std::string_view_literals;

ByteView viewOf(const std::string& s) { return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

ReportForm formOf(bool properties) { return properties ? ReportForm::properties : ReportForm::text; }

ResultCode readReport(const std::string& report, ReportForm form, ImageInfo& record) {
  return readImageInfoBytes(viewOf(report), form, record);
}

ResultCode readReport(const std::string& report, bool properties, ImageInfo& record) {
  return readReport(report, formOf(properties), record);
}

// Replaces the first occurrence of `from`, which must be there.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

std::string replacedAll(std::string s, std::string_view from, std::string_view to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// The realistic record with what a report carries exactly: texts below their
// field's width, versions without their low byte, date and time without
// their high byte, gains that four decimals hold.
ImageInfo carriedRecord() {
  ImageInfo r = test::realisticRecord();
  setText(r.vendorName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31
  setText(r.captureBaseFolder, "DCIM/100DIGITA/");            // 15
  setText(r.userCategory01, "Fifteen chars!!");
  r.imageInfoVersion = 0x01020300;
  r.digitaFirmwareVersion = 0x01020000;
  r.date = 0x00990412;
  r.whiteBalanceBlueValue = 0x12345660;  // its 24 significant bits: 4660.3374 exactly in single precision
  return r;
}

// Random values within what the report carries exactly.
ImageInfo randomCarriedRecord(std::mt19937& rng) {
  ImageInfo r = test::randomRecord(rng);
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto signedBelow = [&](std::uint32_t n) { return static_cast<std::int32_t>(below(2 * n)) - static_cast<std::int32_t>(n); };
  constexpr std::uint32_t kExact = 1u << 23;  // single precision holds these scaled values exactly
  r.imageInfoVersion &= 0xFFFFFF00u;
  r.digitaFirmwareVersion &= 0xFFFFFF00u;
  r.date &= 0x00FFFFFFu;
  r.time &= 0x00FFFFFFu;
  r.exposureValue = below(kExact);
  r.fNumber = below(kExact);
  r.focusDistance = below(kExact);
  r.zoomPosition = below(kExact);
  r.shutterSpeed = below(kExact);
  r.sndSampleRate = below(kExact);
  r.programShift = signedBelow(kExact);
  r.exposureComp = signedBelow(kExact);
  r.strobeComp = signedBelow(kExact);
  // Multiples of 1/16 print exactly with four decimals.
  r.whiteBalanceRedValue = below(4096) * 4096;
  r.whiteBalanceGreenValue = below(4096) * 4096;
  r.whiteBalanceBlueValue = below(4096) * 4096;
  for (const RecordField& f : kRecordFields) {
    if (f.kind != FieldKind::text) continue;
    // Printable text without '\n', shorter than the field, NUL-filled behind;
    // the file type without leading blanks, which the properties form drops.
    const auto text = f.mutableText(r);
    const std::size_t length = below(static_cast<std::uint32_t>(f.name == "imageFileType" ? 5 : text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = i < length ? static_cast<char>('!' + below(94)) : '\0';
  }
  return r;
}

TEST(ReportReader, WrittenReportsReadBackInBothForms) {
  std::mt19937 rng(2024);
  std::vector<std::pair<std::string, ImageInfo>> records = {{"carried", carriedRecord()}, {"zero", ImageInfo{}}};
  for (int i = 0; i < 30; ++i) records.emplace_back("random " + std::to_string(i), randomCarriedRecord(rng));

  for (const auto& [name, record] : records) {
    for (const bool properties : {false, true}) {
      SCOPED_TRACE(name + (properties ? " properties" : " text"));
      ImageInfo read;
      ASSERT_EQ(readReport(formatImageInfo(record, formOf(properties)), properties, read), RESULT_OK);
      EXPECT_EQ(differingFields(read, record), std::vector<std::string>{});
    }
  }
}

// What the report does not carry comes back as the report shows it.
TEST(ReportReader, WhatTheReportDropsReadsBackAsPrinted) {
  ImageInfo r = carriedRecord();
  r.imageInfoVersion = 0x010203FF;
  r.time = 0xFF153045;
  r.whiteBalanceRedValue = 74565;        // printed 1.1378
  r.exposureValue = 4294967146u;         // printed 42949671.46, beyond single precision
  setText(r.watermark, "mark\0hidden"sv);
  for (const bool properties : {false, true}) {
    SCOPED_TRACE(properties ? "properties" : "text");
    ImageInfo read;
    ASSERT_EQ(readReport(formatImageInfo(r, formOf(properties)), properties, read), RESULT_OK);
    EXPECT_EQ(read.imageInfoVersion, 0x01020300u);
    EXPECT_EQ(read.time, 0x00153045u);
    EXPECT_EQ(read.whiteBalanceRedValue, 74567u);
    EXPECT_EQ(read.exposureValue, 4294967200u);
    EXPECT_EQ(std::string_view(read.watermark, 11), std::string_view("mark\0\0\0\0\0\0\0", 11));
  }
}

struct QuirkCase {
  const char* name;
  bool properties;
  std::function<std::string(std::string)> edit;  // of the report of carriedRecord()
  ResultCode expected;
  std::function<void(const ImageInfo&)> check;
};

// Values held by the record before the read, to tell "kept" from "read".
ImageInfo staleRecord() {
  ImageInfo r;
  r.imageInfoVersion = 0x09090900;
  r.imageWidth = 77;
  r.imageHeight = 88;
  r.exposureValue = 5555;
  r.date = 0x00313131;
  r.headerReserved[0] = 0x11111111;
  r.headerReserved[1] = 0x22222222;
  r.headerReserved[2] = 0x33333333;
  setText(r.productName, "stale product");
  return r;
}

TEST(ReportReader, Quirks) {
  const auto ok = [](const ImageInfo&) {};
  const QuirkCase cases[] = {
      {"a missing number keeps its field and the next row reads", false,
       [](std::string s) { return replaced(s, "Image width\t1600\n", "Image width\t\n"); }, RESULT_OK,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.imageWidth, 77u);
         EXPECT_EQ(r.imageHeight, 1200u);
       }},
      {"a missing key value in properties form", true,
       [](std::string s) { return replaced(s, "imageInfo.imageWidth=1600\n", "imageInfo.imageWidth=\n"); }, RESULT_OK,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.imageWidth, 77u);
         EXPECT_EQ(r.imageHeight, 1200u);
       }},
      {"a missing scaled value keeps its field", false,
       [](std::string s) { return replaced(s, "Exposure value\t12.34\n", "Exposure value\t\n"); }, RESULT_OK,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.exposureValue, 5555u);
         EXPECT_EQ(r.shutterSpeed, 17u);
       }},
      {"a missing version keeps its field", false,
       [](std::string s) { return replaced(s, "Image info version\t1.2.3\n", "Image info version\t\n"); }, RESULT_OK,
       [](const ImageInfo& r) { EXPECT_EQ(r.imageInfoVersion, 0x09090900u); }},
      {"a missing date keeps its field", false,
       [](std::string s) { return replaced(s, "Date of capture\t99/04/12\n", "Date of capture\t\n"); }, RESULT_OK,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.date, 0x00313131u);
         EXPECT_EQ(r.time, 0x00153045u);
       }},
      // The '/' expected behind the month does not match the line end, which
      // then begins the next label.
      {"a date cut short fails the next row", false,
       [](std::string s) { return replaced(s, "Date of capture\t99/04/12\n", "Date of capture\t99/04\n"); },
       ERR_IMAGE_INFO_FIELD_ORDER, [](const ImageInfo& r) { EXPECT_EQ(r.date, 0x00313131u); }},
      {"letters behind a number fail the next row", false,
       [](std::string s) { return replaced(s, "Image width\t1600\n", "Image width\t640abc\n"); },
       ERR_IMAGE_INFO_FIELD_ORDER,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.imageWidth, 640u);
         EXPECT_EQ(r.imageHeight, 88u);
       }},
      {"CR LF line ends", false, [](std::string s) { return replacedAll(s, "\n", "\r\n"); }, ERR_IMAGE_INFO_FIELD_ORDER,
       // The 31 characters of vendorName leave no room for the CR, which is
       // dropped; the LF then starts the next label.
       [](const ImageInfo& r) { EXPECT_EQ(std::string_view(r.productName), "stale product"); }},
      {"rows exchanged", false,
       [](std::string s) {
         return replaced(s, "Image width\t1600\nImage height\t1200\n", "Image height\t1200\nImage width\t1600\n");
       },
       ERR_IMAGE_INFO_FIELD_ORDER,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.hardwareVersion, 0xC05u);
         EXPECT_EQ(r.imageHeight, 88u);
       }},
      {"a label in other letter case", false,
       [](std::string s) { return replaced(s, "Image width\t", "Image Width\t"); }, ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"a NUL inside a label", false,
       [](std::string s) { return replaced(s, "Image width\t", "Image width\0x\t"sv); }, ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"a space before the '='", true,
       [](std::string s) { return replaced(s, "imageInfo.imageWidth=", "imageInfo.imageWidth ="); },
       ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"32 characters of vendorName fail productName", false,
       [](std::string s) { return replaced(s, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n"); },
       ERR_IMAGE_INFO_FIELD_ORDER,
       [](const ImageInfo& r) {
         EXPECT_EQ(std::string_view(r.vendorName), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
         EXPECT_EQ(std::string_view(r.productName), "stale product");
       }},
      {"16 characters of userCategory01 fail the next region code", true,
       [](std::string s) { return replaced(s, "userCategory01=Fifteen chars!!\n", "userCategory01=Sixteen chars!!!\n"); },
       ERR_IMAGE_INFO_FIELD_ORDER,
       [](const ImageInfo& r) {
         EXPECT_EQ(std::string_view(r.userCategory01), "Sixteen chars!!");
         EXPECT_EQ(r.userCategory02RegionCode, 0u);
       }},
      {"no comment line", true,
       [](std::string s) { return replaced(s, "# image info properties file generated by lumquist\n", ""); }, RESULT_OK, ok},
      {"a long comment line", true,
       [](std::string s) { return replaced(s, "# image info", "#" + std::string(300, 'c')); }, RESULT_OK, ok},
      {"a second comment line", true, [](std::string s) { return "# one\n" + s; }, ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"a comment line of '#' alone", true,
       [](std::string s) { return replaced(s, "# image info properties file generated by lumquist\n", "#\n"); },
       ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"a text report read as properties", true, [](std::string) { return formatImageInfo(carriedRecord(), ReportForm::text); },
       ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"an empty text report", false, [](std::string) { return std::string(); }, ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"an empty properties report", true, [](std::string) { return std::string(); }, ERR_IMAGE_INFO_FIELD_ORDER, ok},
      {"a report cut before its last row", false,
       [](std::string s) { return s.substr(0, s.find("Header reserved")); }, ERR_IMAGE_INFO_FIELD_ORDER,
       [](const ImageInfo& r) { EXPECT_EQ(r.soundReserved[3], 0xA5A5A5A5u); }},
      {"missing header reserved words keep theirs", false,
       [](std::string s) { return replaced(s, "Header reserved\t00000001deadbeef00000010\n", "Header reserved\t00000001\n"); },
       RESULT_OK,
       [](const ImageInfo& r) {
         EXPECT_EQ(r.headerReserved[0], 1u);
         EXPECT_EQ(r.headerReserved[1], 0x22222222u);
         EXPECT_EQ(r.headerReserved[2], 0x33333333u);
       }},
      {"text behind the last row", false, [](std::string s) { return s + "\n\nanything at all\n"; }, RESULT_OK, ok},
      {"any image info size", false,
       [](std::string s) { return replaced(s, "Image info size\t1021\n", "Image info size\t7\n"); }, RESULT_OK,
       [](const ImageInfo& r) { EXPECT_EQ(r.imageInfoSize, 7u); }},
      {"a sound compression type beyond a byte", false,
       [](std::string s) { return replaced(s, "Sound compression type\t7\n", "Sound compression type\t263\n"); },
       RESULT_OK, [](const ImageInfo& r) { EXPECT_EQ(r.sndCompressionType, 7); }},
      {"blanks between TAB and number", false,
       [](std::string s) { return replaced(s, "Image width\t1600\n", "Image width\t \t 1600\n"); }, RESULT_OK,
       [](const ImageInfo& r) { EXPECT_EQ(r.imageWidth, 1600u); }},
  };
  for (const QuirkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageInfo r = staleRecord();
    EXPECT_EQ(readReport(c.edit(formatImageInfo(carriedRecord(), formOf(c.properties))), c.properties, r), c.expected);
    c.check(r);
  }
}

// With line ends of CR LF a text report still reads as long as each text
// leaves room for the CR, which it then ends with.
TEST(ReportReader, TextFormWithCrLf) {
  ImageInfo record = carriedRecord();
  setText(record.vendorName, "Vendor");
  setText(record.productName, "Model");
  setText(record.captureBaseFolder, "DCIM");
  setText(record.userCategory01, "People");
  setText(record.userCategory02, "Places");
  std::string report = replacedAll(formatImageInfo(record, ReportForm::text), "\n", "\r\n");
  ImageInfo r;
  ASSERT_EQ(readReport(report, false, r), RESULT_OK);
  EXPECT_EQ(std::string_view(r.vendorName), "Vendor\r");
  EXPECT_EQ(std::string_view(r.watermark), "\r");
  EXPECT_EQ(std::string_view(r.imageFileType, 4), "JPG\r");
  EXPECT_EQ(r.imageWidth, 1600u);
  EXPECT_EQ(r.exposureComp, -33);
  EXPECT_EQ(r.headerReserved[2], 0x10u);
}

struct ScaledCase {
  const char* line;
  std::function<std::uint32_t(const ImageInfo&)> field;
  std::uint32_t expected;
};

TEST(ReportReader, ScaledValuesRoundToTheField) {
  const ScaledCase cases[] = {
      {"Exposure compensation\t-1.50\n", [](const ImageInfo& r) { return static_cast<std::uint32_t>(r.exposureComp); },
       static_cast<std::uint32_t>(-150)},
      {"Program shift\t-0.01\n", [](const ImageInfo& r) { return static_cast<std::uint32_t>(r.programShift); },
       static_cast<std::uint32_t>(-1)},
      {"Shutter Speed\t0.017\n", [](const ImageInfo& r) { return r.shutterSpeed; }, 17},
      {"Sound sample rate\t16.000\n", [](const ImageInfo& r) { return r.sndSampleRate; }, 16000},
      {"Exposure value\t42949671.46\n", [](const ImageInfo& r) { return r.exposureValue; }, 4294967200u},
      {"Custom white balance (red)\t1.1378\n", [](const ImageInfo& r) { return r.whiteBalanceRedValue; }, 74567},
      // A negative value in an unsigned field is stored in two's complement.
      {"F number\t-2.80\n", [](const ImageInfo& r) { return r.fNumber; }, static_cast<std::uint32_t>(-280)},
      // Beyond 32 bits only the low 32 bits are stored: 10^10 mod 2^32.
      {"Focus distance\t100000000.00\n", [](const ImageInfo& r) { return r.focusDistance; }, 1410065408},
  };
  for (const ScaledCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = c.line;
    const std::string label = line.substr(0, line.find('\t'));
    std::string report = formatImageInfo(ImageInfo{}, ReportForm::text);
    const auto at = report.find(label + "\t");
    ASSERT_NE(at, std::string::npos);
    report.replace(at, report.find('\n', at) + 1 - at, line);
    ImageInfo r;
    ASSERT_EQ(readReport(report, false, r), RESULT_OK);
    EXPECT_EQ(c.field(r), c.expected);
  }
}

struct FileTypeCase {
  const char* name;
  bool properties;
  std::string_view line;  // behind the separator
  std::string_view stored;
};

TEST(ReportReader, FileTypeReadsBackAsTheCharactersItHad) {
  const FileTypeCase cases[] = {
      {"four characters", false, "JPEG", "JPEG"},
      {"four characters", true, "JPEG", "JPEG"},
      {"three characters", false, "JPG", "JPG\0"sv},
      {"three characters, right-aligned", true, " JPG", "JPG\0"sv},
      {"one character", true, "   J", "J\0\0\0"sv},
      {"none", false, "", "\0\0\0\0"sv},
      {"none, four blanks", true, "    ", "\0\0\0\0"sv},
      {"leading blanks are the type's own in the text form", false, "  AB", "  AB"},
  };
  for (const FileTypeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.properties ? " (properties)" : " (text)"));
    const std::string prefix = c.properties ? "imageInfo.imageFileType=" : "Image file type\t";
    std::string report = formatImageInfo(carriedRecord(), formOf(c.properties));
    const auto at = report.find(prefix);
    ASSERT_NE(at, std::string::npos);
    report.replace(at, report.find('\n', at) - at, prefix + std::string(c.line));
    ImageInfo r;
    setText(r.imageFileType, "xxxx");
    ASSERT_EQ(readReport(report, c.properties, r), RESULT_OK);
    EXPECT_EQ(std::string_view(r.imageFileType, 4), c.stored);
    EXPECT_EQ(r.imageCompressionLevel, 2u);
  }
}

struct PathCase {
  const char* path;
  ResultCode expected;
};

// The form follows the path's ending, byte for byte; the directory holds a
// text report under every name below, except "missing.txt".
TEST(ReportReader, PathEndingChoosesTheForm) {
  const ImageInfo record = carriedRecord();
  const std::string text = formatImageInfo(record, ReportForm::text);
  const std::string properties = formatImageInfo(record, ReportForm::properties);
  fixtures::TempDir dir;
  const PathCase cases[] = {
      {"r.txt", RESULT_OK},
      {"r.properties", RESULT_OK},
      {"r.properties.txt", RESULT_OK},
      {".txt", RESULT_OK},
      {"T\u014dky\u014d_\u6771\u4eac.txt", RESULT_OK},  // a name beyond any code page
      {"missing.txt", ERR_CANT_OPEN},
      {"text.properties", ERR_IMAGE_INFO_FIELD_ORDER},  // a text report read as properties
      {".properties", ERR_IMAGE_INFO_FILE_TYPE},
      {"r.TXT", ERR_IMAGE_INFO_FILE_TYPE},
      {"r.Properties", ERR_IMAGE_INFO_FILE_TYPE},
      {"r.prop", ERR_IMAGE_INFO_FILE_TYPE},
      {"txt", ERR_IMAGE_INFO_FILE_TYPE},
      {"r.txt.bak", ERR_IMAGE_INFO_FILE_TYPE},
  };
  for (const PathCase& c : cases) {
    const std::string name = c.path;
    if (name == "missing.txt") continue;
    const bool asProperties = name == "r.properties";
    // On Windows "r.TXT" is "r.txt": the file there is refused by its name.
    if (!dir.exists(name)) dir.writeFile(name, viewOf(asProperties ? properties : text));
  }
  // Relative names, as given: ".txt" is a whole name, not only an ending.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    ImageInfo read;
    EXPECT_EQ(readImageInfo(std::string(c.path), read), c.expected);
    if (c.expected == RESULT_OK) {
      EXPECT_EQ(differingFields(read, record), std::vector<std::string>{});
    }
  }
  std::filesystem::current_path(previous);
  ImageInfo read;
  EXPECT_EQ(readImageInfo(dir.file("r.properties").c_str(), read), RESULT_OK);
  EXPECT_EQ(readImageInfo(static_cast<const char*>(nullptr), read), ERR_INTERNAL);
}

// Only the text and properties forms have a reader; the record is left alone.
TEST(ReportReader, NoFormButTextAndPropertiesIsRead) {
  const ImageInfo stale = staleRecord();
  for (const ReportForm form : {ReportForm::json, static_cast<ReportForm>(7)}) {
    SCOPED_TRACE(static_cast<int>(form));
    ImageInfo r = stale;
    EXPECT_EQ(readReport(formatImageInfo(carriedRecord(), form), form, r), ERR_IMAGE_INFO_FILE_TYPE);
    EXPECT_EQ(r, stale);
  }
}

TEST(ReportReader, StreamReadersRefuseNullArguments) {
  ImageInfo r;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(readImageInfoText(nullptr, f), ERR_INTERNAL);
  EXPECT_EQ(readImageInfoProperties(nullptr, f), ERR_INTERNAL);
  EXPECT_EQ(readImageInfoText(&r, nullptr), ERR_INTERNAL);
  EXPECT_EQ(readImageInfoProperties(&r, nullptr), ERR_INTERNAL);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

// On success the stream stands behind the last line end and the whitespace
// after it, and nothing further was read.
TEST(ReportReader, StreamStopsBehindTheLastRow) {
  const std::string report = formatImageInfo(carriedRecord(), ReportForm::properties) + " \n\nrest";
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(report.data(), 1, report.size(), f);
  std::rewind(f);
  ImageInfo r;
  EXPECT_EQ(readImageInfoProperties(&r, f), RESULT_OK);
  EXPECT_EQ(std::fgetc(f), 'r');
  std::fclose(f);
}

}  // namespace
}  // namespace lumquist
