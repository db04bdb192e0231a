#include <lumquist/container/jpeg_edit.h>

#include <array>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <lumquist/container/marker_block.h>
#include <lumquist/container/output_file.h>

#include "container/maker_note.h"
#include "container/tiff.h"
#include "platform/folders.h"
#include "platform/input_file.h"

namespace lumquist {

ResultCode insertMarkerBlock(ByteView content, ByteView block, InsertedMarkerBlock& out) {
  if (content.size() < 2) return ERR_BAD_READ;
  out = InsertedMarkerBlock{content.first(2), block, content.subspan(2)};
  return RESULT_OK;
}

ResultCode insertMarkerBlock(const std::string& path, ByteView block, bool sync) {
  platform::FileStatus status;
  if (platform::statusOf(path, true, status) != 0) return ERR_CANT_STAT;
  // The publication must replace the file the path names, not a link to it.
  const auto target = platform::resolvedPath(path);
  if (!target) return ERR_CANT_STAT;

  platform::InputFile in;
  if (in.open(*target) != 0) return ERR_CANT_OPEN;
  if (in.size() > std::numeric_limits<std::size_t>::max()) return ERR_INTERNAL;
  const auto size = static_cast<std::size_t>(in.size());
  const std::unique_ptr<std::uint8_t[]> content(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!content) return ERR_INTERNAL;
  if (!in.readAt(MutableByteView(content.get(), size), 0)) return ERR_BAD_READ;
  in.close();

  InsertedMarkerBlock pieces;
  if (const ResultCode split = insertMarkerBlock(ByteView(content.get(), size), block, pieces); split != RESULT_OK) {
    return split;
  }
  // A file its owner made read-only stays as it is, although the
  // publication would need only the folder to be writable.
  if (!platform::mayWrite(*target)) return ERR_CANT_OPEN;

  // The new file takes the old one's place with its permission bits; it is
  // on disk before it does when asked, so that a crash leaves one of the two
  // whole.
  OutputMode mode(CreateMode::replace, sync);
  mode.permissions = static_cast<int>(status.permissions);
  const std::array<ByteView, 3> rewritten = {pieces.start, pieces.block, pieces.rest};
  const ResultCode rc = writeOutputFile(OutputTarget(*target), rewritten, mode);
  return rc == RESULT_OUTPUT_EXISTS || rc == ERR_OUTPUT_REFUSED ? ERR_BAD_WRITE : rc;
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
