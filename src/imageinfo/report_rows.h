#pragma once

// The 129 rows of the image-info report, in output order: the text-form
// label, the properties-form key ("imageInfo." and the field's name) and the
// notation of the value. The report writer prints these rows and the report
// reader expects them, in this order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imageinfo/record_layout.h"

namespace lumquist {

// How a row's value is written (and so how it is read back). The formats are
// the C formatted-output ones; a number is passed with the type its
// conversion expects.
enum class Notation : std::uint8_t {
  // "%lu" and "%lx" print a field as "%u" and "%x" do; the reader scans these
  // rows with the same formats, into a 64-bit number of which the field
  // keeps the low bits.
  decimalWideRead,          // "%lu"
  decimal,                  // "%u"
  hex,                      // "%x"
  hexWideRead,              // "%lx"
  hex8,                     // "%08x"
  version,                  // "%u.%u.%u" of bits 31-24, 23-16, 15-8
  date,                     // "%02x/%02x/%02x" of bits 23-16, 15-8, 7-0
  time,                     // "%02x:%02x:%02x" of bits 23-16, 15-8, 7-0
  fileType,                 // text form "%.4s"; properties form "%4s", right-aligned
  hundredths,               // "%.2f" of the field / 100.0, signed for a signed field
  thousandths,              // "%.3f" of the field / 1000.0
  gain,                     // "%.4f" of the 16.16 fixed-point field in single precision
  text,                     // the field's text up to its NUL or its width
  reservedWords,            // every word "%08x", nothing between them
  reservedWordBlankPadded,  // "%08x"; in the properties form "%8x"
};

inline constexpr std::string_view kPropertiesKeyPrefix = "imageInfo.";

struct ReportRow {
  std::string_view label;  // text form
  std::string_view key;    // properties form
  Notation notation;
  std::uint8_t field;  // index into kRecordFields

  constexpr const RecordField& recordField() const { return kRecordFields[field]; }
};

namespace detail {

consteval ReportRow row(std::string_view label, std::string_view key, Notation notation) {
  if (!key.starts_with(kPropertiesKeyPrefix)) throw "a key begins with imageInfo.";
  const std::size_t field = recordFieldIndex(key.substr(kPropertiesKeyPrefix.size()));
  if (field == kRecordFields.size()) throw "a key names a field of ImageInfo";
  return ReportRow{label, key, notation, static_cast<std::uint8_t>(field)};
}

}  // namespace detail

inline constexpr std::array kReportRows = {
    detail::row("Image info version", "imageInfo.imageInfoVersion", Notation::version),
    detail::row("Image info size", "imageInfo.imageInfoSize", Notation::decimalWideRead),
    detail::row("Vendor name", "imageInfo.vendorName", Notation::text),
    detail::row("Product name", "imageInfo.productName", Notation::text),
    detail::row("Camera serial #", "imageInfo.serialNumber", Notation::decimalWideRead),
    detail::row("Digita firmware version #", "imageInfo.digitaFirmwareVersion", Notation::version),
    detail::row("Camera region code", "imageInfo.cameraRegionCode", Notation::decimalWideRead),
    detail::row("Camera firmware version #", "imageInfo.cameraFirmwareVersion", Notation::hex8),
    detail::row("Full image complete", "imageInfo.fullImageComplete", Notation::decimalWideRead),
    detail::row("Hardware version", "imageInfo.hardwareVersion", Notation::hex8),
    detail::row("Image width", "imageInfo.imageWidth", Notation::decimalWideRead),
    detail::row("Image height", "imageInfo.imageHeight", Notation::decimalWideRead),
    detail::row("Extracted width", "imageInfo.extractedWidth", Notation::decimalWideRead),
    detail::row("Extracted height", "imageInfo.extractedHeight", Notation::decimalWideRead),
    detail::row("Image depth", "imageInfo.colorDepth", Notation::hexWideRead),
    detail::row("Image file type", "imageInfo.imageFileType", Notation::fileType),
    detail::row("Image compression level", "imageInfo.imageCompressionLevel", Notation::hexWideRead),
    detail::row("Capture orientation", "imageInfo.captureOrientation", Notation::hexWideRead),
    detail::row("Image orientation", "imageInfo.imageOrientation", Notation::decimalWideRead),
    detail::row("Media type capture mode", "imageInfo.mediaTypeCaptureMode", Notation::decimalWideRead),
    detail::row("Auto image rotation mode", "imageInfo.autoImageRotationMode", Notation::decimalWideRead),
    detail::row("Pictures taken count", "imageInfo.picturesTakenCount", Notation::decimalWideRead),
    detail::row("Image sharpness radius", "imageInfo.imageSharpnessRadius", Notation::decimalWideRead),
    detail::row("Image sharpness threshold", "imageInfo.imageSharpnessThreshold", Notation::decimalWideRead),
    detail::row("Compression type", "imageInfo.imageCompressionType", Notation::decimalWideRead),
    detail::row("Date of capture", "imageInfo.date", Notation::date),
    detail::row("Time of capture", "imageInfo.time", Notation::time),
    detail::row("Image flags", "imageInfo.imageFlags", Notation::hex),
    detail::row("Exposure value", "imageInfo.exposureValue", Notation::hundredths),
    detail::row("Shutter Speed", "imageInfo.shutterSpeed", Notation::thousandths),
    detail::row("F number", "imageInfo.fNumber", Notation::hundredths),
    detail::row("Focus distance", "imageInfo.focusDistance", Notation::hundredths),
    detail::row("Program shift", "imageInfo.programShift", Notation::hundredths),
    detail::row("AGC value", "imageInfo.agcValue", Notation::decimalWideRead),
    detail::row("Zoom position", "imageInfo.zoomPosition", Notation::hundredths),
    detail::row("Exposure mode", "imageInfo.exposureMode", Notation::decimalWideRead),
    detail::row("Exposure method", "imageInfo.exposureMethod", Notation::decimalWideRead),
    detail::row("Focus mode", "imageInfo.focusMode", Notation::decimalWideRead),
    detail::row("Focus method", "imageInfo.focusMethod", Notation::decimalWideRead),
    detail::row("Exposure compensation", "imageInfo.exposureComp", Notation::hundredths),
    detail::row("Lock mode", "imageInfo.lockMode", Notation::decimalWideRead),
    detail::row("Image hint", "imageInfo.imageHint", Notation::decimalWideRead),
    detail::row("Strobe mode", "imageInfo.strobeMode", Notation::decimalWideRead),
    detail::row("Pre strobe", "imageInfo.preStrobe", Notation::decimalWideRead),
    detail::row("Strobe compensation", "imageInfo.strobeComp", Notation::hundredths),
    detail::row("White balance", "imageInfo.whiteBalanceMode", Notation::hex),
    detail::row("Custom white balance (red)", "imageInfo.whiteBalanceRedValue", Notation::gain),
    detail::row("Custom white balance (green)", "imageInfo.whiteBalanceGreenValue", Notation::gain),
    detail::row("Custom white balance (blue)", "imageInfo.whiteBalanceBlueValue", Notation::gain),
    detail::row("Farthest subject", "imageInfo.farthestSubject", Notation::decimalWideRead),
    detail::row("Closest subject", "imageInfo.closestSubject", Notation::decimalWideRead),
    detail::row("Sharpening level", "imageInfo.sharpeningLevel", Notation::decimalWideRead),
    detail::row("Vendor data 1", "imageInfo.vendorData1", Notation::decimalWideRead),
    detail::row("Vendor data 2", "imageInfo.vendorData2", Notation::decimalWideRead),
    detail::row("Vendor data 3", "imageInfo.vendorData3", Notation::decimalWideRead),
    detail::row("Vendor data 4", "imageInfo.vendorData4", Notation::decimalWideRead),
    detail::row("Image capture tone", "imageInfo.imageCaptureTone", Notation::decimalWideRead),
    detail::row("Zoom mode", "imageInfo.zoomMode", Notation::decimalWideRead),
    detail::row("User protected", "imageInfo.userProtected", Notation::decimal),
    detail::row("User copyright region code", "imageInfo.userCopyrightRegionCode", Notation::decimalWideRead),
    detail::row("User copyright", "imageInfo.userCopyright", Notation::text),
    detail::row("Image group Tag", "imageInfo.imageGroupTag", Notation::decimalWideRead),
    detail::row("Image groupcount", "imageInfo.imageGroupCount", Notation::decimal),
    detail::row("Image group data 1", "imageInfo.imageGroupData1", Notation::decimalWideRead),
    detail::row("Image group data 2", "imageInfo.imageGroupData2", Notation::decimalWideRead),
    detail::row("Image group data 3", "imageInfo.imageGroupData3", Notation::decimalWideRead),
    detail::row("Image group data 4", "imageInfo.imageGroupData4", Notation::decimalWideRead),
    detail::row("Capture group folder", "imageInfo.captureGroupFolder", Notation::text),
    detail::row("Capture base folder", "imageInfo.captureBaseFolder", Notation::text),
    detail::row("Watermark region code", "imageInfo.watermarkRegionCode", Notation::decimalWideRead),
    detail::row("Watermark", "imageInfo.watermark", Notation::text),
    detail::row("User caption region code", "imageInfo.userCaptionRegionCode", Notation::decimalWideRead),
    detail::row("User caption", "imageInfo.userCaption", Notation::text),
    detail::row("User tag", "imageInfo.userTag", Notation::decimalWideRead),
    detail::row("User data 1", "imageInfo.userData1", Notation::decimalWideRead),
    detail::row("User data 2", "imageInfo.userData2", Notation::decimalWideRead),
    detail::row("User data 3", "imageInfo.userData3", Notation::decimalWideRead),
    detail::row("User data 4", "imageInfo.userData4", Notation::decimalWideRead),
    detail::row("User data 5", "imageInfo.userData5", Notation::decimalWideRead),
    detail::row("User data 6", "imageInfo.userData6", Notation::decimalWideRead),
    detail::row("User data 7", "imageInfo.userData7", Notation::decimalWideRead),
    detail::row("User data 8", "imageInfo.userData8", Notation::decimalWideRead),
    detail::row("Category region code 01", "imageInfo.userCategory01RegionCode", Notation::decimalWideRead),
    detail::row("Category 01", "imageInfo.userCategory01", Notation::text),
    detail::row("Category region code 02", "imageInfo.userCategory02RegionCode", Notation::decimalWideRead),
    detail::row("Category 02", "imageInfo.userCategory02", Notation::text),
    detail::row("Category region code 03", "imageInfo.userCategory03RegionCode", Notation::decimalWideRead),
    detail::row("Category 03", "imageInfo.userCategory03", Notation::text),
    detail::row("Category region code 04", "imageInfo.userCategory04RegionCode", Notation::decimalWideRead),
    detail::row("Category 04", "imageInfo.userCategory04", Notation::text),
    detail::row("Category region code 05", "imageInfo.userCategory05RegionCode", Notation::decimalWideRead),
    detail::row("Category 05", "imageInfo.userCategory05", Notation::text),
    detail::row("Category region code 06", "imageInfo.userCategory06RegionCode", Notation::decimalWideRead),
    detail::row("Category 06", "imageInfo.userCategory06", Notation::text),
    detail::row("Category region code 07", "imageInfo.userCategory07RegionCode", Notation::decimalWideRead),
    detail::row("Category 07", "imageInfo.userCategory07", Notation::text),
    detail::row("Category region code 08", "imageInfo.userCategory08RegionCode", Notation::decimalWideRead),
    detail::row("Category 08", "imageInfo.userCategory08", Notation::text),
    detail::row("Category region code 09", "imageInfo.userCategory09RegionCode", Notation::decimalWideRead),
    detail::row("Category 09", "imageInfo.userCategory09", Notation::text),
    detail::row("Category region code 10", "imageInfo.userCategory10RegionCode", Notation::decimalWideRead),
    detail::row("Category 10", "imageInfo.userCategory10", Notation::text),
    detail::row("Category region code 11", "imageInfo.userCategory11RegionCode", Notation::decimalWideRead),
    detail::row("Category 11", "imageInfo.userCategory11", Notation::text),
    detail::row("Category region code 12", "imageInfo.userCategory12RegionCode", Notation::decimalWideRead),
    detail::row("Category 12", "imageInfo.userCategory12", Notation::text),
    detail::row("Category region code 13", "imageInfo.userCategory13RegionCode", Notation::decimalWideRead),
    detail::row("Category 13", "imageInfo.userCategory13", Notation::text),
    detail::row("Category region code 14", "imageInfo.userCategory14RegionCode", Notation::decimalWideRead),
    detail::row("Category 14", "imageInfo.userCategory14", Notation::text),
    detail::row("Category region code 15", "imageInfo.userCategory15RegionCode", Notation::decimalWideRead),
    detail::row("Category 15", "imageInfo.userCategory15", Notation::text),
    detail::row("Category region code 16", "imageInfo.userCategory16RegionCode", Notation::decimalWideRead),
    detail::row("Category 16", "imageInfo.userCategory16", Notation::text),
    detail::row("User string region code 01", "imageInfo.userString01RegionCode", Notation::decimalWideRead),
    detail::row("User string 01", "imageInfo.userString01", Notation::text),
    detail::row("User string region code 02", "imageInfo.userString02RegionCode", Notation::decimalWideRead),
    detail::row("User string 02", "imageInfo.userString02", Notation::text),
    detail::row("User string region code 03", "imageInfo.userString03RegionCode", Notation::decimalWideRead),
    detail::row("User string 03", "imageInfo.userString03", Notation::text),
    detail::row("User string region code 04", "imageInfo.userString04RegionCode", Notation::decimalWideRead),
    detail::row("User string 04", "imageInfo.userString04", Notation::text),
    detail::row("Sound compression type", "imageInfo.sndCompressionType", Notation::decimalWideRead),
    detail::row("Sound sample size", "imageInfo.sndSampleSize", Notation::decimalWideRead),
    detail::row("Sound sample rate", "imageInfo.sndSampleRate", Notation::thousandths),
    detail::row("Media reserved", "imageInfo.mediaReserved", Notation::reservedWords),
    detail::row("Sound reserved", "imageInfo.soundReserved", Notation::reservedWords),
    detail::row("Image reserved", "imageInfo.imageReserved", Notation::reservedWordBlankPadded),
    detail::row("Header reserved", "imageInfo.headerReserved", Notation::reservedWords),
};

namespace detail {

consteval bool notationFitsField(const ReportRow& r) {
  const FieldKind kind = r.recordField().kind;
  const std::size_t size = r.recordField().size;
  switch (r.notation) {
    case Notation::text: return kind == FieldKind::text;
    case Notation::fileType: return kind == FieldKind::text && size == 4;
    case Notation::reservedWords: return kind == FieldKind::words;
    case Notation::reservedWordBlankPadded: return kind == FieldKind::words && size == 4;
    case Notation::hundredths: return kind == FieldKind::u32 || kind == FieldKind::i32;
    case Notation::decimalWideRead: return kind == FieldKind::u32 || kind == FieldKind::u8;
    default: return kind == FieldKind::u32;
  }
}

// Every field once, in record order, except that the reserved words come
// last in the order media, sound, image, header.
consteval bool rowsFollowRecord() {
  constexpr std::array<std::string_view, 4> reservedLast = {"mediaReserved", "soundReserved", "imageReserved",
                                                            "headerReserved"};
  std::size_t row = 0;
  for (const RecordField& f : kRecordFields) {
    if (f.kind == FieldKind::words) continue;
    if (kReportRows[row++].recordField().name != f.name) return false;
  }
  for (std::string_view name : reservedLast) {
    if (kReportRows[row++].recordField().name != name) return false;
  }
  return row == kReportRows.size();
}

// The reader scans a label into 102 characters and stops at its separator,
// so no label may be that long or hold a TAB, an '=' or a line end, and no
// two may be alike.
consteval bool labelsAreReadable() {
  for (std::size_t i = 0; i < kReportRows.size(); ++i) {
    for (std::string_view s : {kReportRows[i].label, kReportRows[i].key}) {
      if (s.empty() || s.size() > 102 || s.find_first_of("\t\n\r=") != std::string_view::npos) return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (kReportRows[i].label == kReportRows[j].label) return false;
    }
  }
  return true;
}

consteval bool notationsFitFields() {
  for (const ReportRow& r : kReportRows) {
    if (!notationFitsField(r)) return false;
  }
  return true;
}

}  // namespace detail

// The row that shows `field`, a field name of ImageInfo ("date"); naming a
// field that no row shows does not compile.
consteval const ReportRow* reportRowOf(std::string_view field) {
  for (const ReportRow& row : kReportRows) {
    if (row.recordField().name == field) return &row;
  }
  throw "a report row shows the field";
}

// The most characters `row`'s value can take in either form, whatever the
// record holds; the report writer sizes its buffers from it.
constexpr std::size_t longestValue(const ReportRow& row) {
  const RecordField& f = row.recordField();
  switch (row.notation) {
    case Notation::decimalWideRead:
    case Notation::decimal: return 10;  // 4294967295
    case Notation::hex:
    case Notation::hexWideRead:
    case Notation::hex8: return 8;
    case Notation::version: return 11;  // 255.255.255
    case Notation::date:
    case Notation::time: return 8;  // ff/ff/ff
    case Notation::hundredths: return f.kind == FieldKind::i32 ? 12 : 11;  // -21474836.48, 42949672.95
    case Notation::thousandths: return f.kind == FieldKind::i32 ? 12 : 11;  // -2147483.648, 4294967.295
    case Notation::gain: return 10;  // 65535.9961
    case Notation::text:
    case Notation::fileType: return f.size;
    case Notation::reservedWords:
    case Notation::reservedWordBlankPadded: return 8 * f.count();
  }
  return 0;
}

static_assert(kReportRows.size() == 129);
static_assert(detail::rowsFollowRecord());
static_assert(detail::labelsAreReadable());
static_assert(detail::notationsFitFields());

}  // namespace lumquist
