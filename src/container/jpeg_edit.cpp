#include <lumquist/container/jpeg_edit.h>

#include <optional>

#include <lumquist/container/marker_block.h>

#include "container/maker_note.h"
#include "container/tiff.h"

namespace lumquist {

ResultCode insertMarkerBlock(ByteView content, ByteView block, InsertedMarkerBlock& out) {
  if (content.size() < 2) return ERR_BAD_READ;
  out = InsertedMarkerBlock{content.first(2), block, content.subspan(2)};
  return RESULT_OK;
}

namespace {

// Writes a dimension into the value field of the entry at TIFF offset `at`
// by the entry's type (see the header).
void writeDimension(MutableByteView tiff, Endian order, std::uint64_t at, const IfdEntry& entry,
                    std::uint32_t value) {
  if (entry.type == kTypeShort && value <= 0xFFFF) {
    writeU16(tiff, at + 8, static_cast<std::uint16_t>(value), order);
    writeU16(tiff, at + 10, 0, order);
    return;
  }
  if (entry.type == kTypeShort) writeU16(tiff, at + 2, kTypeLong, order);
  writeU32(tiff, at + 8, value, order);
}

}  // namespace

ResultCode updateImageDimensions(MutableByteView app1Segment, std::uint32_t width, std::uint32_t height) {
  if (app1Segment.empty()) return ERR_APP1_MARKER_NULL;
  if (readBE16(app1Segment, 0) != kMarkerApp1) return ERR_NOT_APP1_MARKER;
  const auto app1 = segmentAt(app1Segment, 0);
  if (!app1) return RESULT_OK;
  ExifIfd exif;
  if (findExifIfd(*app1, exif) != RecordFault::none) return RESULT_OK;

  // Writes go to exactly the bytes the reads were bounded by.
  const MutableByteView data = app1Segment.subspan(kTiffHeaderOffset, exif.tiff.data.size());
  for (std::size_t i = 0; i < exif.ifd.size(); ++i) {
    const IfdEntry e = exif.ifd.entry(i);
    if (e.tag == kTagPixelXDimension) writeDimension(data, exif.tiff.order, exif.ifd.entryOffset(i), e, width);
    if (e.tag == kTagPixelYDimension) writeDimension(data, exif.tiff.order, exif.ifd.entryOffset(i), e, height);
  }

  // The record is tested after the entries were written, which matters only
  // for a record that overlaps them.
  DigitaRecord record;
  if (findRecord(exif, kDimensionUpdateQuery, record) != RecordFault::none) return RESULT_OK;
  const std::uint64_t at = record.makerNote.value;
  writeU32(data, at + kRecordImageWidthOffset, width, Endian::big);
  writeU32(data, at + kRecordImageHeightOffset, height, Endian::big);
  return RESULT_OK;
}

namespace {

// The start-of-frame markers: FF C0..FF CF less DHT, JPG and DAC.
constexpr bool isFrameHeader(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Markers that stand alone, without a length field: TEM and RST0..RST7.
constexpr bool standsAlone(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

// In a frame header, behind the marker: length (2), precision (1), lines (2), samples per line (2).
constexpr std::uint64_t kFrameLinesOffset = 5;
constexpr std::uint64_t kFrameSamplesOffset = 7;

}  // namespace

ResultCode readFrameSize(ByteView jpeg, std::uint32_t& width, std::uint32_t& height) {
  std::uint64_t at = 2;
  for (;;) {
    const auto lead = readU8(jpeg, at);
    if (!lead || *lead != 0xFF) return ERR_JPEG_INVALID;
    std::optional<std::uint8_t> code;
    while ((code = readU8(jpeg, at + 1)) && *code == 0xFF) ++at;
    if (!code || *code == 0xD9 || *code == 0xDA) return ERR_JPEG_INVALID;
    if (standsAlone(*code)) {
      at += 2;
      continue;
    }
    const auto length = readBE16(jpeg, at + 2);
    if (!length || *length < 2) return ERR_JPEG_INVALID;
    if (isFrameHeader(*code)) {
      // The dimensions must lie inside the segment as its length declares it.
      if (*length < kFrameSamplesOffset) return ERR_JPEG_INVALID;
      const auto lines = readBE16(jpeg, at + kFrameLinesOffset);
      const auto samples = readBE16(jpeg, at + kFrameSamplesOffset);
      if (!lines || !samples || *lines == 0 || *samples == 0) return ERR_JPEG_INVALID;
      width = *samples;
      height = *lines;
      return RESULT_OK;
    }
    at += 2 + std::uint64_t{*length};
  }
}

}  // namespace lumquist
