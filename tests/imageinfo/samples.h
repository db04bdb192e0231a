#pragma once

// Records shared by the image-info tests.

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/imageinfo/image_info.h>

#include "imageinfo/record_layout.h"

namespace lumquist::test {

// Copies `text` into a character field and fills the rest with NULs; a text
// as long as the field leaves no NUL.
template <std::size_t N>
void setText(char (&field)[N], std::string_view text) {
  std::fill(field, field + N, '\0');
  std::copy_n(text.data(), std::min(N, text.size()), field);
}

// A record as a camera might write it, with signed scaled values, text that
// fills its field, a three-letter file type and white-balance gains that
// show the conversion to single precision.
inline ImageInfo realisticRecord() {
  ImageInfo r;
  r.imageInfoVersion = 0x01020304;
  r.imageInfoSize = 1021;
  setText(r.vendorName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");  // 32: no NUL
  setText(r.productName, "Digital Camera Model 2100 Zoom!");  // 31
  r.serialNumber = 3000000001u;
  r.digitaFirmwareVersion = 0x010200FF;
  r.cameraRegionCode = 1;
  r.cameraFirmwareVersion = 0x0102A0B3;
  r.fullImageComplete = 1;
  r.headerReserved[0] = 1;
  r.headerReserved[1] = 0xDEADBEEF;
  r.headerReserved[2] = 0x10;
  r.hardwareVersion = 0xC05;
  r.imageWidth = 1600;
  r.imageHeight = 1200;
  r.extractedWidth = 1536;
  r.extractedHeight = 1024;
  r.colorDepth = 0x18;
  setText(r.imageFileType, "JPG");
  r.imageCompressionLevel = 0x2;
  r.captureOrientation = 0x10E;
  r.imageOrientation = 90;
  r.imageReserved[0] = 0x5A;
  r.mediaTypeCaptureMode = 2;
  r.autoImageRotationMode = 1;
  r.picturesTakenCount = 1234;
  r.imageSharpnessRadius = 3;
  r.imageSharpnessThreshold = 12;
  r.imageCompressionType = 4;
  r.date = 0xAB990412;
  r.time = 0x00153045;
  r.imageFlags = 0x8001;
  r.exposureValue = 1234;
  r.shutterSpeed = 17;
  r.fNumber = 280;
  r.focusDistance = 150;
  r.programShift = -150;
  r.agcValue = 5;
  r.zoomPosition = 4250;
  r.exposureMode = 1;
  r.exposureMethod = 2;
  r.focusMode = 3;
  r.focusMethod = 4;
  r.exposureComp = -33;
  r.lockMode = 0;
  r.imageHint = 6;
  r.strobeMode = 2;
  r.preStrobe = 1;
  r.strobeComp = 67;
  r.whiteBalanceMode = 26;
  r.whiteBalanceRedValue = 98304;
  r.whiteBalanceGreenValue = 65536;
  r.whiteBalanceBlueValue = 0x12345679;
  r.farthestSubject = 1000;
  r.closestSubject = 50;
  r.sharpeningLevel = 2;
  r.vendorData1 = 11;
  r.vendorData2 = 22;
  r.vendorData3 = 33;
  r.vendorData4 = 4294967295u;
  r.imageCaptureTone = 1;
  r.zoomMode = 2;
  r.userProtected = 1;
  r.userCopyrightRegionCode = 3;
  setText(r.userCopyright, "(c) 1999 A. Photographer");
  r.imageGroupTag = 77;
  r.imageGroupCount = 3;
  r.imageGroupData1 = 1;
  r.imageGroupData2 = 2;
  r.imageGroupData3 = 3;
  r.imageGroupData4 = 4;
  setText(r.captureGroupFolder, "GROUP001");
  setText(r.captureBaseFolder, "DCIM/100DIGITA/X");  // 16: no NUL
  r.watermarkRegionCode = 0;
  r.userCaptionRegionCode = 3;
  setText(r.userCaption, "Birthday party, 2nd take");
  r.userTag = 9;
  r.userData1 = 101;
  r.userData2 = 102;
  r.userData3 = 103;
  r.userData4 = 104;
  r.userData5 = 105;
  r.userData6 = 106;
  r.userData7 = 107;
  r.userData8 = 108;
  setText(r.userCategory01, "Sixteen chars!!!");  // 16: no NUL
  r.userCategory01RegionCode = 1;
  setText(r.userCategory02, "Fifteen chars!!");   // 15
  r.userCategory02RegionCode = 2;
  setText(r.userCategory07, "Holiday");
  r.userCategory07RegionCode = 7;
  r.userString01RegionCode = 1;
  setText(r.userString01, "key=value stays one value");
  r.userString04RegionCode = 4;
  setText(r.userString04, "last");
  r.mediaReserved[0] = 0;
  r.mediaReserved[1] = 1;
  r.mediaReserved[5] = 0xFFFFFFFF;
  r.sndCompressionType = 7;
  r.sndSampleSize = 8;
  r.sndSampleRate = 8000;
  r.soundReserved[3] = 0xA5A5A5A5;
  return r;
}

// A record of random bytes, with imageInfoSize as a camera writes it.
inline ImageInfo randomRecord(std::mt19937& rng) {
  ImageInfoBytes bytes;
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  ImageInfo r = decodeImageInfo(bytes);
  r.imageInfoSize = 1021;
  return r;
}

// The names of the fields in which a and b differ, for readable failures.
inline std::vector<std::string> differingFields(const ImageInfo& a, const ImageInfo& b) {
  std::vector<std::string> names;
  for (const RecordField& f : kRecordFields) {
    bool same = true;
    if (f.kind == FieldKind::text) {
      same = std::ranges::equal(f.text(a), f.text(b));
    } else {
      for (std::size_t i = 0; i < f.count(); ++i) same = same && f.load(a, i) == f.load(b, i);
    }
    if (!same) names.emplace_back(f.name);
  }
  return names;
}

}  // namespace lumquist::test
