#pragma once

// The Digita image-info record: the whole contents of the EXIF MakerNote
// (tag 0x927C) of a Digita camera's JPEG file.
//
// In the file the record is 1021 bytes with no gaps and no alignment (the
// fields behind the one-byte sndCompressionType lie at odd offsets); every
// multi-byte number in it is big-endian whatever the TIFF byte order. In an
// ImageInfo every number is in host order and every character field holds
// the record's bytes unchanged: text ends at the first NUL, and a text that
// fills its field has none. The byte image is mapped onto the struct field
// by field through a table of the record's field offsets, never by
// overlaying it.

#include <lumquist/cxx20.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <lumquist/container/bytes.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/result_code.h>
#include <lumquist/container/segment.h>

namespace lumquist {

using ImageInfoBytes = std::array<std::uint8_t, kImageInfoRecordSize>;

struct ImageInfo {
  // Header section, record offsets 0 to 103.
  std::uint32_t imageInfoVersion = 0;
  std::uint32_t imageInfoSize = 0;
  char vendorName[32] = {};
  char productName[32] = {};
  std::uint32_t serialNumber = 0;
  std::uint32_t digitaFirmwareVersion = 0;
  std::uint32_t cameraRegionCode = 0;
  std::uint32_t cameraFirmwareVersion = 0;
  std::uint32_t fullImageComplete = 0;
  std::uint32_t headerReserved[3] = {};

  // Image section, 104 to 147.
  std::uint32_t hardwareVersion = 0;
  std::uint32_t imageWidth = 0;
  std::uint32_t imageHeight = 0;
  std::uint32_t extractedWidth = 0;
  std::uint32_t extractedHeight = 0;
  std::uint32_t colorDepth = 0;
  char imageFileType[4] = {};  // four characters, NUL-ended only when shorter
  std::uint32_t imageCompressionLevel = 0;
  std::uint32_t captureOrientation = 0;
  std::uint32_t imageOrientation = 0;
  std::uint32_t imageReserved[1] = {};

  // Media section, 148 to 995.
  std::uint32_t mediaTypeCaptureMode = 0;
  std::uint32_t autoImageRotationMode = 0;
  std::uint32_t picturesTakenCount = 0;
  std::uint32_t imageSharpnessRadius = 0;
  std::uint32_t imageSharpnessThreshold = 0;
  std::uint32_t imageCompressionType = 0;
  std::uint32_t date = 0;  // bits 31-24 are not reported
  std::uint32_t time = 0;  // likewise
  std::uint32_t imageFlags = 0;
  std::uint32_t exposureValue = 0;  // hundredths
  std::uint32_t shutterSpeed = 0;   // thousandths
  std::uint32_t fNumber = 0;        // hundredths
  std::uint32_t focusDistance = 0;  // hundredths
  std::int32_t programShift = 0;    // hundredths
  std::uint32_t agcValue = 0;
  std::uint32_t zoomPosition = 0;  // hundredths
  std::uint32_t exposureMode = 0;
  std::uint32_t exposureMethod = 0;
  std::uint32_t focusMode = 0;
  std::uint32_t focusMethod = 0;
  std::int32_t exposureComp = 0;  // hundredths
  std::uint32_t lockMode = 0;
  std::uint32_t imageHint = 0;
  std::uint32_t strobeMode = 0;
  std::uint32_t preStrobe = 0;
  std::int32_t strobeComp = 0;  // hundredths
  std::uint32_t whiteBalanceMode = 0;
  // Gains in unsigned fixed point with 16 fraction bits (65536 = 1.0).
  std::uint32_t whiteBalanceRedValue = 0;
  std::uint32_t whiteBalanceGreenValue = 0;
  std::uint32_t whiteBalanceBlueValue = 0;
  std::uint32_t farthestSubject = 0;
  std::uint32_t closestSubject = 0;
  std::uint32_t sharpeningLevel = 0;
  std::uint32_t vendorData1 = 0;
  std::uint32_t vendorData2 = 0;
  std::uint32_t vendorData3 = 0;
  std::uint32_t vendorData4 = 0;
  std::uint32_t imageCaptureTone = 0;
  std::uint32_t zoomMode = 0;
  std::uint32_t userProtected = 0;
  std::uint32_t userCopyrightRegionCode = 0;
  char userCopyright[32] = {};
  std::uint32_t imageGroupTag = 0;
  std::uint32_t imageGroupCount = 0;
  std::uint32_t imageGroupData1 = 0;
  std::uint32_t imageGroupData2 = 0;
  std::uint32_t imageGroupData3 = 0;
  std::uint32_t imageGroupData4 = 0;
  char captureGroupFolder[16] = {};
  char captureBaseFolder[16] = {};
  std::uint32_t watermarkRegionCode = 0;
  char watermark[32] = {};
  std::uint32_t userCaptionRegionCode = 0;
  char userCaption[32] = {};
  std::uint32_t userTag = 0;
  std::uint32_t userData1 = 0;
  std::uint32_t userData2 = 0;
  std::uint32_t userData3 = 0;
  std::uint32_t userData4 = 0;
  std::uint32_t userData5 = 0;
  std::uint32_t userData6 = 0;
  std::uint32_t userData7 = 0;
  std::uint32_t userData8 = 0;
  std::uint32_t userCategory01RegionCode = 0;
  char userCategory01[16] = {};
  std::uint32_t userCategory02RegionCode = 0;
  char userCategory02[16] = {};
  std::uint32_t userCategory03RegionCode = 0;
  char userCategory03[16] = {};
  std::uint32_t userCategory04RegionCode = 0;
  char userCategory04[16] = {};
  std::uint32_t userCategory05RegionCode = 0;
  char userCategory05[16] = {};
  std::uint32_t userCategory06RegionCode = 0;
  char userCategory06[16] = {};
  std::uint32_t userCategory07RegionCode = 0;
  char userCategory07[16] = {};
  std::uint32_t userCategory08RegionCode = 0;
  char userCategory08[16] = {};
  std::uint32_t userCategory09RegionCode = 0;
  char userCategory09[16] = {};
  std::uint32_t userCategory10RegionCode = 0;
  char userCategory10[16] = {};
  std::uint32_t userCategory11RegionCode = 0;
  char userCategory11[16] = {};
  std::uint32_t userCategory12RegionCode = 0;
  char userCategory12[16] = {};
  std::uint32_t userCategory13RegionCode = 0;
  char userCategory13[16] = {};
  std::uint32_t userCategory14RegionCode = 0;
  char userCategory14[16] = {};
  std::uint32_t userCategory15RegionCode = 0;
  char userCategory15[16] = {};
  std::uint32_t userCategory16RegionCode = 0;
  char userCategory16[16] = {};
  std::uint32_t userString01RegionCode = 0;
  char userString01[32] = {};
  std::uint32_t userString02RegionCode = 0;
  char userString02[32] = {};
  std::uint32_t userString03RegionCode = 0;
  char userString03[32] = {};
  std::uint32_t userString04RegionCode = 0;
  char userString04[32] = {};
  std::uint32_t mediaReserved[6] = {};

  // Sound section, 996 to 1020.
  std::uint8_t sndCompressionType = 0;
  std::uint32_t sndSampleSize = 0;
  std::uint32_t sndSampleRate = 0;  // reported divided by 1000
  std::uint32_t soundReserved[4] = {};

  friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

// The record of a 1021-byte big-endian byte image.
ImageInfo decodeImageInfo(std::span<const std::uint8_t, kImageInfoRecordSize> record);

// The same into `out`, every field of which is written.
void decodeImageInfo(std::span<const std::uint8_t, kImageInfoRecordSize> record, ImageInfo& out);

// The 1021-byte big-endian byte image of a record.
ImageInfoBytes encodeImageInfo(const ImageInfo& info);

// Converts, in place, each of the 110 four-byte numbers of a byte image
// between big-endian and host order (bigEndianToHost32 on each); character
// fields and the one-byte sndCompressionType stay as they are. Changes
// nothing on a big-endian host; applied twice it restores its input.
void convertImageInfo(std::span<std::uint8_t, kImageInfoRecordSize> record);

// Finds the MakerNote in an EXIF APP1 segment and decodes the record in it:
// IFD0 (at TIFF offset 8) -> Exif IFD pointer (tag 0x8769) -> Exif IFD ->
// its last MakerNote entry (tag 0x927C), at least 1021 bytes, lying inside
// the segment, the record's size field (offset 4, big-endian) equal to the
// entry's count. The segment's marker is not tested.
// Returns 0, or ERR_BAD_DATA_FORMAT when any check on the way fails. `out`
// is written only on success; nothing outside the segment's bytes is read.
ResultCode getImageInfo(const Segment& app1, ImageInfo& out);

// The same over a segment that starts at app1Segment[0], cut to its length
// field there.
ResultCode getImageInfo(ByteView app1Segment, ImageInfo& out);

}  // namespace lumquist
