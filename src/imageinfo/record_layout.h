#pragma once

// Where every field of ImageInfo lies in the 1021-byte record, and how to
// reach it in the struct. The decoder, the encoder, the byte-order conversion
// and the report rows all walk this one table. The offsets the container
// layer reads itself come from container/maker_note.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include <lumquist/imageinfo/image_info.h>

#include "container/maker_note.h"

namespace lumquist {

enum class FieldKind : std::uint8_t {
  u32,    // one unsigned 32-bit number
  i32,    // one signed 32-bit number
  u8,     // one byte
  text,   // char[n]
  words,  // uint32[n]
};

struct RecordField {
  std::string_view name;  // the ImageInfo member, and the report key behind "imageInfo."
  std::uint16_t offset;   // in the record
  std::uint16_t size;     // in bytes, in the record and in the struct alike
  FieldKind kind;
  // Numeric kinds: element i (0 unless words) as 32 bits; a signed value in
  // two's complement. store keeps the low 8 bits for a u8.
  std::uint32_t (*load)(const ImageInfo&, std::size_t i) = nullptr;
  void (*store)(ImageInfo&, std::size_t i, std::uint32_t value) = nullptr;
  // Text kind: the whole field.
  std::span<const char> (*text)(const ImageInfo&) = nullptr;
  std::span<char> (*mutableText)(ImageInfo&) = nullptr;

  constexpr bool isNumeric() const { return kind != FieldKind::text; }
  // Number of 32-bit or 8-bit numbers (1 unless words), or of text bytes.
  constexpr std::size_t count() const { return kind == FieldKind::words ? size / 4u : kind == FieldKind::text ? size : 1u; }
};

namespace detail {

template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<ImageInfo&>().*Member)>;

template <class T>
consteval FieldKind kindOf() {
  if constexpr (std::is_same_v<T, std::uint32_t>) return FieldKind::u32;
  else if constexpr (std::is_same_v<T, std::int32_t>) return FieldKind::i32;
  else if constexpr (std::is_same_v<T, std::uint8_t>) return FieldKind::u8;
  else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) return FieldKind::text;
  else {
    static_assert(std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, std::uint32_t>);
    return FieldKind::words;
  }
}

template <auto Member>
consteval RecordField field(std::string_view name, std::uint16_t offset) {
  using T = MemberType<Member>;
  RecordField f{name, offset, static_cast<std::uint16_t>(sizeof(T)), kindOf<T>()};
  if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) {
    f.text = [](const ImageInfo& r) { return std::span<const char>(r.*Member); };
    f.mutableText = [](ImageInfo& r) { return std::span<char>(r.*Member); };
  } else if constexpr (std::is_array_v<T>) {
    f.load = [](const ImageInfo& r, std::size_t i) { return (r.*Member)[i]; };
    f.store = [](ImageInfo& r, std::size_t i, std::uint32_t v) { (r.*Member)[i] = v; };
  } else {
    f.load = [](const ImageInfo& r, std::size_t) { return static_cast<std::uint32_t>(r.*Member); };
    f.store = [](ImageInfo& r, std::size_t, std::uint32_t v) { r.*Member = static_cast<T>(v); };
  }
  return f;
}

}  // namespace detail

#define LUMQUIST_FIELD(member, offset) detail::field<&ImageInfo::member>(#member, offset)

// Every field, in record order.
inline constexpr std::array kRecordFields = {
    LUMQUIST_FIELD(imageInfoVersion, 0),
    LUMQUIST_FIELD(imageInfoSize, kRecordSizeFieldOffset),
    LUMQUIST_FIELD(vendorName, 8),
    LUMQUIST_FIELD(productName, 40),
    LUMQUIST_FIELD(serialNumber, 72),
    LUMQUIST_FIELD(digitaFirmwareVersion, 76),
    LUMQUIST_FIELD(cameraRegionCode, 80),
    LUMQUIST_FIELD(cameraFirmwareVersion, 84),
    LUMQUIST_FIELD(fullImageComplete, 88),
    LUMQUIST_FIELD(headerReserved, 92),
    LUMQUIST_FIELD(hardwareVersion, 104),
    LUMQUIST_FIELD(imageWidth, kRecordImageWidthOffset),
    LUMQUIST_FIELD(imageHeight, kRecordImageHeightOffset),
    LUMQUIST_FIELD(extractedWidth, 116),
    LUMQUIST_FIELD(extractedHeight, 120),
    LUMQUIST_FIELD(colorDepth, 124),
    LUMQUIST_FIELD(imageFileType, 128),
    LUMQUIST_FIELD(imageCompressionLevel, 132),
    LUMQUIST_FIELD(captureOrientation, 136),
    LUMQUIST_FIELD(imageOrientation, 140),
    LUMQUIST_FIELD(imageReserved, 144),
    LUMQUIST_FIELD(mediaTypeCaptureMode, 148),
    LUMQUIST_FIELD(autoImageRotationMode, 152),
    LUMQUIST_FIELD(picturesTakenCount, 156),
    LUMQUIST_FIELD(imageSharpnessRadius, 160),
    LUMQUIST_FIELD(imageSharpnessThreshold, 164),
    LUMQUIST_FIELD(imageCompressionType, 168),
    LUMQUIST_FIELD(date, 172),
    LUMQUIST_FIELD(time, 176),
    LUMQUIST_FIELD(imageFlags, 180),
    LUMQUIST_FIELD(exposureValue, 184),
    LUMQUIST_FIELD(shutterSpeed, 188),
    LUMQUIST_FIELD(fNumber, 192),
    LUMQUIST_FIELD(focusDistance, 196),
    LUMQUIST_FIELD(programShift, 200),
    LUMQUIST_FIELD(agcValue, 204),
    LUMQUIST_FIELD(zoomPosition, 208),
    LUMQUIST_FIELD(exposureMode, 212),
    LUMQUIST_FIELD(exposureMethod, 216),
    LUMQUIST_FIELD(focusMode, 220),
    LUMQUIST_FIELD(focusMethod, 224),
    LUMQUIST_FIELD(exposureComp, 228),
    LUMQUIST_FIELD(lockMode, 232),
    LUMQUIST_FIELD(imageHint, 236),
    LUMQUIST_FIELD(strobeMode, 240),
    LUMQUIST_FIELD(preStrobe, 244),
    LUMQUIST_FIELD(strobeComp, 248),
    LUMQUIST_FIELD(whiteBalanceMode, 252),
    LUMQUIST_FIELD(whiteBalanceRedValue, 256),
    LUMQUIST_FIELD(whiteBalanceGreenValue, 260),
    LUMQUIST_FIELD(whiteBalanceBlueValue, 264),
    LUMQUIST_FIELD(farthestSubject, 268),
    LUMQUIST_FIELD(closestSubject, 272),
    LUMQUIST_FIELD(sharpeningLevel, 276),
    LUMQUIST_FIELD(vendorData1, 280),
    LUMQUIST_FIELD(vendorData2, 284),
    LUMQUIST_FIELD(vendorData3, 288),
    LUMQUIST_FIELD(vendorData4, 292),
    LUMQUIST_FIELD(imageCaptureTone, 296),
    LUMQUIST_FIELD(zoomMode, 300),
    LUMQUIST_FIELD(userProtected, 304),
    LUMQUIST_FIELD(userCopyrightRegionCode, 308),
    LUMQUIST_FIELD(userCopyright, 312),
    LUMQUIST_FIELD(imageGroupTag, 344),
    LUMQUIST_FIELD(imageGroupCount, 348),
    LUMQUIST_FIELD(imageGroupData1, 352),
    LUMQUIST_FIELD(imageGroupData2, 356),
    LUMQUIST_FIELD(imageGroupData3, 360),
    LUMQUIST_FIELD(imageGroupData4, 364),
    LUMQUIST_FIELD(captureGroupFolder, 368),
    LUMQUIST_FIELD(captureBaseFolder, 384),
    LUMQUIST_FIELD(watermarkRegionCode, 400),
    LUMQUIST_FIELD(watermark, 404),
    LUMQUIST_FIELD(userCaptionRegionCode, 436),
    LUMQUIST_FIELD(userCaption, 440),
    LUMQUIST_FIELD(userTag, 472),
    LUMQUIST_FIELD(userData1, 476),
    LUMQUIST_FIELD(userData2, 480),
    LUMQUIST_FIELD(userData3, 484),
    LUMQUIST_FIELD(userData4, 488),
    LUMQUIST_FIELD(userData5, 492),
    LUMQUIST_FIELD(userData6, 496),
    LUMQUIST_FIELD(userData7, 500),
    LUMQUIST_FIELD(userData8, 504),
    LUMQUIST_FIELD(userCategory01RegionCode, 508),
    LUMQUIST_FIELD(userCategory01, 512),
    LUMQUIST_FIELD(userCategory02RegionCode, 528),
    LUMQUIST_FIELD(userCategory02, 532),
    LUMQUIST_FIELD(userCategory03RegionCode, 548),
    LUMQUIST_FIELD(userCategory03, 552),
    LUMQUIST_FIELD(userCategory04RegionCode, 568),
    LUMQUIST_FIELD(userCategory04, 572),
    LUMQUIST_FIELD(userCategory05RegionCode, 588),
    LUMQUIST_FIELD(userCategory05, 592),
    LUMQUIST_FIELD(userCategory06RegionCode, 608),
    LUMQUIST_FIELD(userCategory06, 612),
    LUMQUIST_FIELD(userCategory07RegionCode, 628),
    LUMQUIST_FIELD(userCategory07, 632),
    LUMQUIST_FIELD(userCategory08RegionCode, 648),
    LUMQUIST_FIELD(userCategory08, 652),
    LUMQUIST_FIELD(userCategory09RegionCode, 668),
    LUMQUIST_FIELD(userCategory09, 672),
    LUMQUIST_FIELD(userCategory10RegionCode, 688),
    LUMQUIST_FIELD(userCategory10, 692),
    LUMQUIST_FIELD(userCategory11RegionCode, 708),
    LUMQUIST_FIELD(userCategory11, 712),
    LUMQUIST_FIELD(userCategory12RegionCode, 728),
    LUMQUIST_FIELD(userCategory12, 732),
    LUMQUIST_FIELD(userCategory13RegionCode, 748),
    LUMQUIST_FIELD(userCategory13, 752),
    LUMQUIST_FIELD(userCategory14RegionCode, 768),
    LUMQUIST_FIELD(userCategory14, 772),
    LUMQUIST_FIELD(userCategory15RegionCode, 788),
    LUMQUIST_FIELD(userCategory15, 792),
    LUMQUIST_FIELD(userCategory16RegionCode, 808),
    LUMQUIST_FIELD(userCategory16, 812),
    LUMQUIST_FIELD(userString01RegionCode, 828),
    LUMQUIST_FIELD(userString01, 832),
    LUMQUIST_FIELD(userString02RegionCode, 864),
    LUMQUIST_FIELD(userString02, 868),
    LUMQUIST_FIELD(userString03RegionCode, 900),
    LUMQUIST_FIELD(userString03, 904),
    LUMQUIST_FIELD(userString04RegionCode, 936),
    LUMQUIST_FIELD(userString04, 940),
    LUMQUIST_FIELD(mediaReserved, 972),
    LUMQUIST_FIELD(sndCompressionType, 996),
    LUMQUIST_FIELD(sndSampleSize, 997),
    LUMQUIST_FIELD(sndSampleRate, 1001),
    LUMQUIST_FIELD(soundReserved, 1005),
};

#undef LUMQUIST_FIELD

// The index of the field called `name` in kRecordFields, or kRecordFields.size().
constexpr std::size_t recordFieldIndex(std::string_view name) {
  for (std::size_t i = 0; i < kRecordFields.size(); ++i) {
    if (kRecordFields[i].name == name) return i;
  }
  return kRecordFields.size();
}

namespace detail {

consteval bool fieldsTileRecord() {
  std::size_t next = 0;
  for (const RecordField& f : kRecordFields) {
    if (f.offset != next) return false;
    next += f.size;
  }
  return next == kImageInfoRecordSize;
}

consteval std::size_t fourByteNumberCount() {
  std::size_t n = 0;
  for (const RecordField& f : kRecordFields) {
    if (f.kind == FieldKind::u32 || f.kind == FieldKind::i32 || f.kind == FieldKind::words) n += f.size / 4u;
  }
  return n;
}

consteval bool namesAreUnique() {
  for (std::size_t i = 0; i < kRecordFields.size(); ++i) {
    if (recordFieldIndex(kRecordFields[i].name) != i) return false;
  }
  return true;
}

}  // namespace detail

static_assert(detail::fieldsTileRecord(), "the fields must follow each other with no gap and end at byte 1021");
static_assert(detail::fourByteNumberCount() == 110);
static_assert(detail::namesAreUnique());
static_assert(kRecordFields.size() == 129);

}  // namespace lumquist
