#include <lumquist/imageinfo/report_writer.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "imageinfo/report_rows.h"
#include "imageinfo/report_values.h"
#include "samples.h"

namespace lumquist {
namespace {

using test::realisticRecord;
using test::setText;
using namespace std::string_view_literals;

std::vector<std::string> linesOf(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rest of the first line that begins with `prefix`, or "<missing>".
std::string valueAfter(const std::string& report, const std::string& prefix) {
  for (const std::string& line : linesOf(report)) {
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return "<missing>";
}

TEST(ReportWriter, AllZeroRecordTextForm) {
  const std::string expected =
      "Image info version\t0.0.0\n"
      "Image info size\t0\n"
      "Vendor name\t\n"
      "Product name\t\n"
      "Camera serial #\t0\n"
      "Digita firmware version #\t0.0.0\n"
      "Camera region code\t0\n"
      "Camera firmware version #\t00000000\n"
      "Full image complete\t0\n"
      "Hardware version\t00000000\n"
      "Image width\t0\n"
      "Image height\t0\n"
      "Extracted width\t0\n"
      "Extracted height\t0\n"
      "Image depth\t0\n"
      "Image file type\t\n"
      "Image compression level\t0\n"
      "Capture orientation\t0\n"
      "Image orientation\t0\n"
      "Media type capture mode\t0\n"
      "Auto image rotation mode\t0\n"
      "Pictures taken count\t0\n"
      "Image sharpness radius\t0\n"
      "Image sharpness threshold\t0\n"
      "Compression type\t0\n"
      "Date of capture\t00/00/00\n"
      "Time of capture\t00:00:00\n"
      "Image flags\t0\n"
      "Exposure value\t0.00\n"
      "Shutter Speed\t0.000\n"
      "F number\t0.00\n"
      "Focus distance\t0.00\n"
      "Program shift\t0.00\n"
      "AGC value\t0\n"
      "Zoom position\t0.00\n"
      "Exposure mode\t0\n"
      "Exposure method\t0\n"
      "Focus mode\t0\n"
      "Focus method\t0\n"
      "Exposure compensation\t0.00\n"
      "Lock mode\t0\n"
      "Image hint\t0\n"
      "Strobe mode\t0\n"
      "Pre strobe\t0\n"
      "Strobe compensation\t0.00\n"
      "White balance\t0\n"
      "Custom white balance (red)\t0.0000\n"
      "Custom white balance (green)\t0.0000\n"
      "Custom white balance (blue)\t0.0000\n"
      "Farthest subject\t0\n"
      "Closest subject\t0\n"
      "Sharpening level\t0\n"
      "Vendor data 1\t0\n"
      "Vendor data 2\t0\n"
      "Vendor data 3\t0\n"
      "Vendor data 4\t0\n"
      "Image capture tone\t0\n"
      "Zoom mode\t0\n"
      "User protected\t0\n"
      "User copyright region code\t0\n"
      "User copyright\t\n"
      "Image group Tag\t0\n"
      "Image groupcount\t0\n"
      "Image group data 1\t0\n"
      "Image group data 2\t0\n"
      "Image group data 3\t0\n"
      "Image group data 4\t0\n"
      "Capture group folder\t\n"
      "Capture base folder\t\n"
      "Watermark region code\t0\n"
      "Watermark\t\n"
      "User caption region code\t0\n"
      "User caption\t\n"
      "User tag\t0\n"
      "User data 1\t0\n"
      "User data 2\t0\n"
      "User data 3\t0\n"
      "User data 4\t0\n"
      "User data 5\t0\n"
      "User data 6\t0\n"
      "User data 7\t0\n"
      "User data 8\t0\n"
      "Category region code 01\t0\n"
      "Category 01\t\n"
      "Category region code 02\t0\n"
      "Category 02\t\n"
      "Category region code 03\t0\n"
      "Category 03\t\n"
      "Category region code 04\t0\n"
      "Category 04\t\n"
      "Category region code 05\t0\n"
      "Category 05\t\n"
      "Category region code 06\t0\n"
      "Category 06\t\n"
      "Category region code 07\t0\n"
      "Category 07\t\n"
      "Category region code 08\t0\n"
      "Category 08\t\n"
      "Category region code 09\t0\n"
      "Category 09\t\n"
      "Category region code 10\t0\n"
      "Category 10\t\n"
      "Category region code 11\t0\n"
      "Category 11\t\n"
      "Category region code 12\t0\n"
      "Category 12\t\n"
      "Category region code 13\t0\n"
      "Category 13\t\n"
      "Category region code 14\t0\n"
      "Category 14\t\n"
      "Category region code 15\t0\n"
      "Category 15\t\n"
      "Category region code 16\t0\n"
      "Category 16\t\n"
      "User string region code 01\t0\n"
      "User string 01\t\n"
      "User string region code 02\t0\n"
      "User string 02\t\n"
      "User string region code 03\t0\n"
      "User string 03\t\n"
      "User string region code 04\t0\n"
      "User string 04\t\n"
      "Sound compression type\t0\n"
      "Sound sample size\t0\n"
      "Sound sample rate\t0.000\n"
      "Media reserved\t000000000000000000000000000000000000000000000000\n"
      "Sound reserved\t00000000000000000000000000000000\n"
      "Image reserved\t00000000\n"
      "Header reserved\t000000000000000000000000\n";
  EXPECT_EQ(formatImageInfo(ImageInfo{}, ReportForm::text), expected);
}

TEST(ReportWriter, AllZeroRecordPropertiesForm) {
  const std::string expected =
      "# image info properties file generated by lumquist\n"
      "imageInfo.imageInfoVersion=0.0.0\n"
      "imageInfo.imageInfoSize=0\n"
      "imageInfo.vendorName=\n"
      "imageInfo.productName=\n"
      "imageInfo.serialNumber=0\n"
      "imageInfo.digitaFirmwareVersion=0.0.0\n"
      "imageInfo.cameraRegionCode=0\n"
      "imageInfo.cameraFirmwareVersion=00000000\n"
      "imageInfo.fullImageComplete=0\n"
      "imageInfo.hardwareVersion=00000000\n"
      "imageInfo.imageWidth=0\n"
      "imageInfo.imageHeight=0\n"
      "imageInfo.extractedWidth=0\n"
      "imageInfo.extractedHeight=0\n"
      "imageInfo.colorDepth=0\n"
      "imageInfo.imageFileType=    \n"
      "imageInfo.imageCompressionLevel=0\n"
      "imageInfo.captureOrientation=0\n"
      "imageInfo.imageOrientation=0\n"
      "imageInfo.mediaTypeCaptureMode=0\n"
      "imageInfo.autoImageRotationMode=0\n"
      "imageInfo.picturesTakenCount=0\n"
      "imageInfo.imageSharpnessRadius=0\n"
      "imageInfo.imageSharpnessThreshold=0\n"
      "imageInfo.imageCompressionType=0\n"
      "imageInfo.date=00/00/00\n"
      "imageInfo.time=00:00:00\n"
      "imageInfo.imageFlags=0\n"
      "imageInfo.exposureValue=0.00\n"
      "imageInfo.shutterSpeed=0.000\n"
      "imageInfo.fNumber=0.00\n"
      "imageInfo.focusDistance=0.00\n"
      "imageInfo.programShift=0.00\n"
      "imageInfo.agcValue=0\n"
      "imageInfo.zoomPosition=0.00\n"
      "imageInfo.exposureMode=0\n"
      "imageInfo.exposureMethod=0\n"
      "imageInfo.focusMode=0\n"
      "imageInfo.focusMethod=0\n"
      "imageInfo.exposureComp=0.00\n"
      "imageInfo.lockMode=0\n"
      "imageInfo.imageHint=0\n"
      "imageInfo.strobeMode=0\n"
      "imageInfo.preStrobe=0\n"
      "imageInfo.strobeComp=0.00\n"
      "imageInfo.whiteBalanceMode=0\n"
      "imageInfo.whiteBalanceRedValue=0.0000\n"
      "imageInfo.whiteBalanceGreenValue=0.0000\n"
      "imageInfo.whiteBalanceBlueValue=0.0000\n"
      "imageInfo.farthestSubject=0\n"
      "imageInfo.closestSubject=0\n"
      "imageInfo.sharpeningLevel=0\n"
      "imageInfo.vendorData1=0\n"
      "imageInfo.vendorData2=0\n"
      "imageInfo.vendorData3=0\n"
      "imageInfo.vendorData4=0\n"
      "imageInfo.imageCaptureTone=0\n"
      "imageInfo.zoomMode=0\n"
      "imageInfo.userProtected=0\n"
      "imageInfo.userCopyrightRegionCode=0\n"
      "imageInfo.userCopyright=\n"
      "imageInfo.imageGroupTag=0\n"
      "imageInfo.imageGroupCount=0\n"
      "imageInfo.imageGroupData1=0\n"
      "imageInfo.imageGroupData2=0\n"
      "imageInfo.imageGroupData3=0\n"
      "imageInfo.imageGroupData4=0\n"
      "imageInfo.captureGroupFolder=\n"
      "imageInfo.captureBaseFolder=\n"
      "imageInfo.watermarkRegionCode=0\n"
      "imageInfo.watermark=\n"
      "imageInfo.userCaptionRegionCode=0\n"
      "imageInfo.userCaption=\n"
      "imageInfo.userTag=0\n"
      "imageInfo.userData1=0\n"
      "imageInfo.userData2=0\n"
      "imageInfo.userData3=0\n"
      "imageInfo.userData4=0\n"
      "imageInfo.userData5=0\n"
      "imageInfo.userData6=0\n"
      "imageInfo.userData7=0\n"
      "imageInfo.userData8=0\n"
      "imageInfo.userCategory01RegionCode=0\n"
      "imageInfo.userCategory01=\n"
      "imageInfo.userCategory02RegionCode=0\n"
      "imageInfo.userCategory02=\n"
      "imageInfo.userCategory03RegionCode=0\n"
      "imageInfo.userCategory03=\n"
      "imageInfo.userCategory04RegionCode=0\n"
      "imageInfo.userCategory04=\n"
      "imageInfo.userCategory05RegionCode=0\n"
      "imageInfo.userCategory05=\n"
      "imageInfo.userCategory06RegionCode=0\n"
      "imageInfo.userCategory06=\n"
      "imageInfo.userCategory07RegionCode=0\n"
      "imageInfo.userCategory07=\n"
      "imageInfo.userCategory08RegionCode=0\n"
      "imageInfo.userCategory08=\n"
      "imageInfo.userCategory09RegionCode=0\n"
      "imageInfo.userCategory09=\n"
      "imageInfo.userCategory10RegionCode=0\n"
      "imageInfo.userCategory10=\n"
      "imageInfo.userCategory11RegionCode=0\n"
      "imageInfo.userCategory11=\n"
      "imageInfo.userCategory12RegionCode=0\n"
      "imageInfo.userCategory12=\n"
      "imageInfo.userCategory13RegionCode=0\n"
      "imageInfo.userCategory13=\n"
      "imageInfo.userCategory14RegionCode=0\n"
      "imageInfo.userCategory14=\n"
      "imageInfo.userCategory15RegionCode=0\n"
      "imageInfo.userCategory15=\n"
      "imageInfo.userCategory16RegionCode=0\n"
      "imageInfo.userCategory16=\n"
      "imageInfo.userString01RegionCode=0\n"
      "imageInfo.userString01=\n"
      "imageInfo.userString02RegionCode=0\n"
      "imageInfo.userString02=\n"
      "imageInfo.userString03RegionCode=0\n"
      "imageInfo.userString03=\n"
      "imageInfo.userString04RegionCode=0\n"
      "imageInfo.userString04=\n"
      "imageInfo.sndCompressionType=0\n"
      "imageInfo.sndSampleSize=0\n"
      "imageInfo.sndSampleRate=0.000\n"
      "imageInfo.mediaReserved=000000000000000000000000000000000000000000000000\n"
      "imageInfo.soundReserved=00000000000000000000000000000000\n"
      "imageInfo.imageReserved=       0\n"
      "imageInfo.headerReserved=000000000000000000000000\n";
  EXPECT_EQ(formatImageInfo(ImageInfo{}, ReportForm::properties), expected);
}

TEST(ReportWriter, RealisticRecordTextForm) {
  const std::string expected =
      "Image info version\t1.2.3\n"
      "Image info size\t1021\n"
      "Vendor name\tABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n"
      "Product name\tDigital Camera Model 2100 Zoom!\n"
      "Camera serial #\t3000000001\n"
      "Digita firmware version #\t1.2.0\n"
      "Camera region code\t1\n"
      "Camera firmware version #\t0102a0b3\n"
      "Full image complete\t1\n"
      "Hardware version\t00000c05\n"
      "Image width\t1600\n"
      "Image height\t1200\n"
      "Extracted width\t1536\n"
      "Extracted height\t1024\n"
      "Image depth\t18\n"
      "Image file type\tJPG\n"
      "Image compression level\t2\n"
      "Capture orientation\t10e\n"
      "Image orientation\t90\n"
      "Media type capture mode\t2\n"
      "Auto image rotation mode\t1\n"
      "Pictures taken count\t1234\n"
      "Image sharpness radius\t3\n"
      "Image sharpness threshold\t12\n"
      "Compression type\t4\n"
      "Date of capture\t99/04/12\n"
      "Time of capture\t15:30:45\n"
      "Image flags\t8001\n"
      "Exposure value\t12.34\n"
      "Shutter Speed\t0.017\n"
      "F number\t2.80\n"
      "Focus distance\t1.50\n"
      "Program shift\t-1.50\n"
      "AGC value\t5\n"
      "Zoom position\t42.50\n"
      "Exposure mode\t1\n"
      "Exposure method\t2\n"
      "Focus mode\t3\n"
      "Focus method\t4\n"
      "Exposure compensation\t-0.33\n"
      "Lock mode\t0\n"
      "Image hint\t6\n"
      "Strobe mode\t2\n"
      "Pre strobe\t1\n"
      "Strobe compensation\t0.67\n"
      "White balance\t1a\n"
      "Custom white balance (red)\t1.5000\n"
      "Custom white balance (green)\t1.0000\n"
      "Custom white balance (blue)\t4660.3374\n"
      "Farthest subject\t1000\n"
      "Closest subject\t50\n"
      "Sharpening level\t2\n"
      "Vendor data 1\t11\n"
      "Vendor data 2\t22\n"
      "Vendor data 3\t33\n"
      "Vendor data 4\t4294967295\n"
      "Image capture tone\t1\n"
      "Zoom mode\t2\n"
      "User protected\t1\n"
      "User copyright region code\t3\n"
      "User copyright\t(c) 1999 A. Photographer\n"
      "Image group Tag\t77\n"
      "Image groupcount\t3\n"
      "Image group data 1\t1\n"
      "Image group data 2\t2\n"
      "Image group data 3\t3\n"
      "Image group data 4\t4\n"
      "Capture group folder\tGROUP001\n"
      "Capture base folder\tDCIM/100DIGITA/X\n"
      "Watermark region code\t0\n"
      "Watermark\t\n"
      "User caption region code\t3\n"
      "User caption\tBirthday party, 2nd take\n"
      "User tag\t9\n"
      "User data 1\t101\n"
      "User data 2\t102\n"
      "User data 3\t103\n"
      "User data 4\t104\n"
      "User data 5\t105\n"
      "User data 6\t106\n"
      "User data 7\t107\n"
      "User data 8\t108\n"
      "Category region code 01\t1\n"
      "Category 01\tSixteen chars!!!\n"
      "Category region code 02\t2\n"
      "Category 02\tFifteen chars!!\n"
      "Category region code 03\t0\n"
      "Category 03\t\n"
      "Category region code 04\t0\n"
      "Category 04\t\n"
      "Category region code 05\t0\n"
      "Category 05\t\n"
      "Category region code 06\t0\n"
      "Category 06\t\n"
      "Category region code 07\t7\n"
      "Category 07\tHoliday\n"
      "Category region code 08\t0\n"
      "Category 08\t\n"
      "Category region code 09\t0\n"
      "Category 09\t\n"
      "Category region code 10\t0\n"
      "Category 10\t\n"
      "Category region code 11\t0\n"
      "Category 11\t\n"
      "Category region code 12\t0\n"
      "Category 12\t\n"
      "Category region code 13\t0\n"
      "Category 13\t\n"
      "Category region code 14\t0\n"
      "Category 14\t\n"
      "Category region code 15\t0\n"
      "Category 15\t\n"
      "Category region code 16\t0\n"
      "Category 16\t\n"
      "User string region code 01\t1\n"
      "User string 01\tkey=value stays one value\n"
      "User string region code 02\t0\n"
      "User string 02\t\n"
      "User string region code 03\t0\n"
      "User string 03\t\n"
      "User string region code 04\t4\n"
      "User string 04\tlast\n"
      "Sound compression type\t7\n"
      "Sound sample size\t8\n"
      "Sound sample rate\t8.000\n"
      "Media reserved\t0000000000000001000000000000000000000000ffffffff\n"
      "Sound reserved\t000000000000000000000000a5a5a5a5\n"
      "Image reserved\t0000005a\n"
      "Header reserved\t00000001deadbeef00000010\n";
  EXPECT_EQ(formatImageInfo(realisticRecord(), ReportForm::text), expected);
}

// The properties form carries the same values behind the keys, except the
// file type, right-aligned in four columns, and the image reserved word,
// blank-padded instead of zero-padded.
TEST(ReportWriter, RealisticRecordPropertiesFormMatchesTextForm) {
  const auto text = linesOf(formatImageInfo(realisticRecord(), ReportForm::text));
  const auto properties = linesOf(formatImageInfo(realisticRecord(), ReportForm::properties));
  ASSERT_EQ(text.size(), 129u);
  ASSERT_EQ(properties.size(), 130u);
  EXPECT_EQ(properties[0], "# image info properties file generated by lumquist");
  for (std::size_t i = 0; i < 129; ++i) {
    const ReportRow& row = kReportRows[i];
    std::string value = text[i].substr(row.label.size() + 1);
    if (row.key == "imageInfo.imageFileType") value = " JPG";
    if (row.key == "imageInfo.imageReserved") value = "      5a";
    EXPECT_EQ(properties[i + 1], std::string(row.key) + "=" + value);
  }
}

struct FormatCase {
  const char* name;
  std::function<void(ImageInfo&)> set;
  const char* label;
  const char* textValue;
  const char* propertiesValue;  // nullptr: as in the text form
};

TEST(ReportWriter, ValueFormats) {
  const FormatCase cases[] = {
      {"decimal, all bits", [](ImageInfo& r) { r.serialNumber = 0xFFFFFFFF; }, "Camera serial #", "4294967295", nullptr},
      {"%u row", [](ImageInfo& r) { r.imageGroupCount = 0xFFFFFFFF; }, "Image groupcount", "4294967295", nullptr},
      {"%lx without leading zeros", [](ImageInfo& r) { r.colorDepth = 0xFFFFFFFF; }, "Image depth", "ffffffff", nullptr},
      {"%x", [](ImageInfo& r) { r.whiteBalanceMode = 26; }, "White balance", "1a", nullptr},
      {"%08x", [](ImageInfo& r) { r.hardwareVersion = 0xABC; }, "Hardware version", "00000abc", nullptr},
      {"version drops the low byte", [](ImageInfo& r) { r.digitaFirmwareVersion = 0xFF0A0B0C; },
       "Digita firmware version #", "255.10.11", nullptr},
      {"date drops the high byte", [](ImageInfo& r) { r.date = 0xAB990412; }, "Date of capture", "99/04/12", nullptr},
      {"time", [](ImageInfo& r) { r.time = 0x00235959; }, "Time of capture", "23:59:59", nullptr},
      {"hundredths", [](ImageInfo& r) { r.exposureValue = 1234; }, "Exposure value", "12.34", nullptr},
      {"hundredths of an unsigned maximum", [](ImageInfo& r) { r.exposureValue = 0xFFFFFFFF; }, "Exposure value",
       "42949672.95", nullptr},
      {"signed hundredths", [](ImageInfo& r) { r.programShift = -150; }, "Program shift", "-1.50", nullptr},
      {"signed minimum", [](ImageInfo& r) { r.strobeComp = std::numeric_limits<std::int32_t>::min(); },
       "Strobe compensation", "-21474836.48", nullptr},
      {"unsigned zoom is not signed", [](ImageInfo& r) { r.zoomPosition = 0xFFFFFF6A; }, "Zoom position",
       "42949671.46", nullptr},
      {"thousandths", [](ImageInfo& r) { r.shutterSpeed = 8; }, "Shutter Speed", "0.008", nullptr},
      {"sample rate", [](ImageInfo& r) { r.sndSampleRate = 8000; }, "Sound sample rate", "8.000", nullptr},
      {"gain", [](ImageInfo& r) { r.whiteBalanceRedValue = 98304; }, "Custom white balance (red)", "1.5000", nullptr},
      // The low five bits are dropped before the conversion; rounding to
      // nearest would give 4660.3378.
      {"gain keeps 24 bits", [](ImageInfo& r) { r.whiteBalanceGreenValue = 0x12345679; },
       "Custom white balance (green)", "4660.3374", nullptr},
      // Rounding to nearest would carry into 65536.0000.
      {"gain of all bits", [](ImageInfo& r) { r.whiteBalanceBlueValue = 0xFFFFFFFF; }, "Custom white balance (blue)",
       "65535.9961", nullptr},
      // Four places round up into the next whole number.
      {"gain carries into the whole", [](ImageInfo& r) { r.whiteBalanceRedValue = 0x0001FFFF; },
       "Custom white balance (red)", "2.0000", nullptr},
      // 0x0800 / 65536 is 0.03125 exactly: the tie goes to the even 0.0312.
      {"gain on a tie", [](ImageInfo& r) { r.whiteBalanceGreenValue = 0x0800; }, "Custom white balance (green)",
       "0.0312", nullptr},
      {"one byte", [](ImageInfo& r) { r.sndCompressionType = 255; }, "Sound compression type", "255", nullptr},
      {"text filling its field", [](ImageInfo& r) { setText(r.userCategory03, "0123456789abcdef"); r.userCategory04RegionCode = 9; },
       "Category 03", "0123456789abcdef", nullptr},
      {"bytes behind the NUL", [](ImageInfo& r) { setText(r.watermark, "mark\0hidden"sv); }, "Watermark", "mark", nullptr},
      {"text is written unescaped", [](ImageInfo& r) { setText(r.userCaption, "a=b\tc"); }, "User caption", "a=b\tc",
       nullptr},
      {"four-character type", [](ImageInfo& r) { setText(r.imageFileType, "JPEG"); }, "Image file type", "JPEG", nullptr},
      {"three-character type", [](ImageInfo& r) { setText(r.imageFileType, "JPG"); }, "Image file type", "JPG", " JPG"},
      {"one-character type", [](ImageInfo& r) { setText(r.imageFileType, "J\0PG"sv); }, "Image file type", "J", "   J"},
      {"image reserved word", [](ImageInfo& r) { r.imageReserved[0] = 0x1234; }, "Image reserved", "00001234",
       "    1234"},
      {"header reserved words, first first", [](ImageInfo& r) { r.headerReserved[0] = 1; r.headerReserved[2] = 0xABCDEF01; },
       "Header reserved", "0000000100000000abcdef01", nullptr},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageInfo r;
    c.set(r);
    std::string key = "<no such label>";
    for (const ReportRow& row : kReportRows) {
      if (row.label == c.label) key = row.key;
    }
    const std::string text = formatImageInfo(r, ReportForm::text);
    EXPECT_EQ(valueAfter(text, std::string(c.label) + "\t"), c.textValue);
    EXPECT_EQ(valueAfter(formatImageInfo(r, ReportForm::properties), key + "="), c.propertiesValue ? c.propertiesValue : c.textValue);
    EXPECT_EQ(linesOf(text).size(), 129u);
  }
}

std::string writtenReport(const ImageInfo& r, std::uint8_t propertiesFormat) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return "<no tmpfile>";
  writeImageInfo(r, f, propertiesFormat);
  std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  const std::size_t got = std::fread(s.data(), 1, s.size(), f);
  std::fclose(f);
  s.resize(got);
  return s;
}

TEST(ReportWriter, OnlyPropertiesFormatOneSelectsProperties) {
  const ImageInfo r = realisticRecord();
  EXPECT_EQ(writtenReport(r, 1), formatImageInfo(r, ReportForm::properties));
  for (const std::uint8_t format : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{255}}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(writtenReport(r, format), formatImageInfo(r, ReportForm::text));
  }
}


// One row's value as printf writes it from the row's C format: the
// definition the writer's own number and text routines must meet.
std::string printfValue(const ReportRow& row, const ImageInfo& r, bool properties) {
  const auto printed = [](const char* format, auto... values) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, static_cast<std::size_t>(n));
  };
  const RecordField& f = row.recordField();
  const std::uint32_t v = f.isNumeric() ? f.load(r, 0) : 0;
  const auto b = [v](unsigned shift) { return static_cast<unsigned>((v >> shift) & 0xFFu); };
  const double scaled = f.kind == FieldKind::i32 ? static_cast<double>(static_cast<std::int32_t>(v)) : v;
  switch (row.notation) {
    case Notation::decimalWideRead: return printed("%lu", static_cast<unsigned long>(v));
    case Notation::decimal: return printed("%u", static_cast<unsigned>(v));
    case Notation::hex: return printed("%x", static_cast<unsigned>(v));
    case Notation::hexWideRead: return printed("%lx", static_cast<unsigned long>(v));
    case Notation::hex8: return printed("%08x", static_cast<unsigned>(v));
    case Notation::version: return printed("%u.%u.%u", b(24), b(16), b(8));
    case Notation::date: return printed("%02x/%02x/%02x", b(16), b(8), b(0));
    case Notation::time: return printed("%02x:%02x:%02x", b(16), b(8), b(0));
    case Notation::hundredths: return printed("%.2f", scaled / 100.0);
    case Notation::thousandths: return printed("%.3f", scaled / 1000.0);
    case Notation::gain: {
      // Single precision keeps the 24 most significant bits.
      const auto width = static_cast<unsigned>(std::bit_width(v));
      const std::uint32_t kept = width > 24 ? v & ~((std::uint32_t{1} << (width - 24)) - 1) : v;
      return printed("%.4f", static_cast<double>(static_cast<float>(kept) / 65536.0f));
    }
    case Notation::text: return printed("%.*s", static_cast<int>(f.size), f.text(r).data());
    case Notation::fileType: {
      char type[5] = {};
      std::copy_n(f.text(r).data(), 4, type);
      return printed(properties ? "%4s" : "%.4s", type);
    }
    case Notation::reservedWords:
    case Notation::reservedWordBlankPadded: {
      std::string words;
      for (std::size_t i = 0; i < f.count(); ++i) {
        const bool blank = properties && row.notation == Notation::reservedWordBlankPadded;
        words += printed(blank ? "%8x" : "%08x", static_cast<unsigned>(f.load(r, i)));
      }
      return words;
    }
  }
  return "<no notation>";
}

// The whole report, line by line, with printfValue.
std::string printfReport(const ImageInfo& r, bool properties) {
  std::string report = properties ? "# image info properties file generated by lumquist\n" : "";
  for (const ReportRow& row : kReportRows) {
    report += std::string(properties ? row.key : row.label) + (properties ? "=" : "\t") + printfValue(row, r, properties) + "\n";
  }
  return report;
}

// The number notations are formatted without printf; they must print what
// the C formats print, for any value.
TEST(ReportWriter, NumberNotationsPrintWhatTheirCFormatsPrint) {
  std::mt19937 random(1021);
  std::uniform_int_distribution<std::uint32_t> any;
  for (int round = 0; round < 2000; ++round) {
    ImageInfo r{};
    for (const RecordField& f : kRecordFields) {
      if (!f.isNumeric()) continue;
      for (std::size_t i = 0; i < f.count(); ++i) {
        // Small values too, so that padding is exercised, and gains that lie
        // halfway between two printed values, so that rounding is.
        const std::uint32_t value = any(random);
        f.store(r, i, round % 3 == 0 ? value : round % 3 == 1 ? value % 300 : (value & ~0xFFFu) | 0x800u);
      }
    }
    for (const ReportRow& row : kReportRows) {
      SCOPED_TRACE(row.key);
      std::string got;
      appendReportValue(got, row, r, true);
      EXPECT_EQ(got, printfValue(row, r, true));
    }
  }
}

// Every number and every text byte through `pick` (a byte its low 8 bits),
// every text then cut with a NUL at `cut` (the field's width or more: no NUL).
void fillRecord(ImageInfo& r, const std::function<std::uint32_t()>& pick, const std::function<std::size_t()>& cut) {
  for (const RecordField& f : kRecordFields) {
    if (f.isNumeric()) {
      for (std::size_t i = 0; i < f.count(); ++i) f.store(r, i, pick());
    } else {
      const auto text = f.mutableText(r);
      for (char& c : text) c = static_cast<char>(pick() & 0xFFu);
      const std::size_t at = cut();
      if (at < text.size()) text[at] = '\0';
    }
  }
}

// Whole reports of many records in both forms, byte for byte against printf.
TEST(ReportWriter, WholeReportsMatchPrintfInBothForms) {
  std::mt19937 random(4021);
  std::uniform_int_distribution<std::uint32_t> any;
  const auto anyCut = [&] { return std::size_t{any(random) % 40}; };
  struct Records {
    const char* name;
    std::function<void(ImageInfo&)> make;
  };
  const Records kinds[] = {
      // Random bytes everywhere: text with bytes of every value (TAB, '=',
      // LF and bytes above 127 included), mostly without a NUL.
      {"random bytes", [&](ImageInfo& r) { r = test::randomRecord(random); }},
      {"random bytes, text of any length", [&](ImageInfo& r) { fillRecord(r, [&] { return any(random); }, anyCut); }},
      // Small numbers: padding and short values.
      {"small numbers", [&](ImageInfo& r) { fillRecord(r, [&] { return any(random) % 300; }, anyCut); }},
      // Gains halfway between two printed values, so that rounding is exercised.
      {"halfway gains",
       [&](ImageInfo& r) { fillRecord(r, [&] { return (any(random) & ~0xFFFu) | 0x800u; }, anyCut); }},
  };
  for (const Records& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int round = 0; round < 400; ++round) {
      ImageInfo r{};
      kind.make(r);
      ASSERT_EQ(formatImageInfo(r, ReportForm::text), printfReport(r, false)) << "round " << round;
      ASSERT_EQ(formatImageInfo(r, ReportForm::properties), printfReport(r, true)) << "round " << round;
    }
  }
}

// The writer's buffers are sized from longestValue: no value may be longer,
// and the longest values reach it, so that it is not merely large.
TEST(ReportWriter, ValuesAtTheirLongestFitTheirBound) {
  ImageInfo longest{};
  fillRecord(longest, [] { return 0xFFFFFFFFu; }, [] { return std::size_t{64}; });
  for (std::int32_t* field : {&longest.programShift, &longest.exposureComp, &longest.strobeComp}) {
    *field = std::numeric_limits<std::int32_t>::min();
  }
  for (const ReportRow& row : kReportRows) {
    SCOPED_TRACE(row.key);
    for (const bool properties : {false, true}) {
      std::string value;
      appendReportValue(value, row, longest, properties);
      // A one-byte field stops at 255.
      if (row.recordField().kind == FieldKind::u8) EXPECT_EQ(value, "255");
      else EXPECT_EQ(value.size(), longestValue(row));
    }
  }
  EXPECT_EQ(formatImageInfo(longest, ReportForm::text), printfReport(longest, false));
  EXPECT_EQ(formatImageInfo(longest, ReportForm::properties), printfReport(longest, true));
}

}  // namespace
}  // namespace lumquist
