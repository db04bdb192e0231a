#include "media/thumbnail.h"

#include "container/digita_image.h"
#include "container/marker_block.h"
#include "container/tiff.h"

namespace lumquist {

namespace {

// Reads of the TIFF structure of one APP1 segment, in block offsets. A read
// must end at or before the APP1 limit (checked by the caller) and inside the
// block, which may be shorter than the segment claims.
class Tiff {
 public:
  Tiff(ByteView block, std::uint64_t start, std::uint64_t limit)
      : block_(block), start_(start), limit_(limit) {}

  std::uint64_t start() const { return start_; }
  // Whether TIFF offset `end` lies at or before the APP1 limit.
  bool within(std::uint64_t end) const { return start_ + end <= limit_; }
  void setOrder(Endian order) { order_ = order; }

  bool u16(std::uint64_t at, std::uint16_t& out) const {
    const auto v = readU16(block_, start_ + at, order_);
    if (v) out = *v;
    return v.has_value();
  }
  bool u32(std::uint64_t at, std::uint32_t& out) const {
    const auto v = readU32(block_, start_ + at, order_);
    if (v) out = *v;
    return v.has_value();
  }

 private:
  ByteView block_;
  std::uint64_t start_;
  std::uint64_t limit_;
  Endian order_ = Endian::big;
};

// The 16-bit value of the IFD entry at TIFF offset `entry`: the low-order 16
// bits of a LONG, the first two bytes of the value field for any other type.
// False when the first two bytes of the value field lie beyond the APP1 limit
// or any byte read lies beyond the block.
bool readEntryValue(const Tiff& tiff, std::uint64_t entry, std::uint16_t& out) {
  if (!tiff.within(entry + 10)) return false;
  std::uint16_t type = 0;
  if (!tiff.u16(entry + 2, type)) return false;
  if (type == kTypeLong) {
    std::uint32_t wide = 0;
    if (!tiff.u32(entry + 8, wide)) return false;
    out = static_cast<std::uint16_t>(wide & 0xFFFFu);
    return true;
  }
  return tiff.u16(entry + 8, out);
}

}  // namespace

ResultCode locateThumbnail(ByteView block, ThumbnailLocation& out) {
  std::uint16_t length = 0;
  const auto app1 = findApp1(block, length);
  if (!app1) return ERR_APP1_MARKER_NULL;
  const std::uint64_t limit = std::uint64_t{*app1} + length;
  const std::uint64_t trueEnd = limit + 2;
  Tiff tiff(block, std::uint64_t{*app1} + kTiffHeaderOffset, limit);

  std::uint16_t mark = 0;
  if (!tiff.within(8) || !tiff.u16(0, mark)) return ERR_APP_MARKERS_CORRUPT;
  tiff.setOrder(tiffByteOrder(mark));

  std::uint16_t count0 = 0;
  if (!tiff.within(kIfd0Offset + 2) || !tiff.u16(kIfd0Offset, count0)) return ERR_APP_MARKERS_CORRUPT;
  // The test reaches the first two bytes of the next-IFD offset; the other two
  // still lie inside the segment, before its true end.
  const std::uint64_t nextField = kIfd0Offset + 2 + kIfdEntrySize * count0;
  std::uint32_t next = 0;
  if (!tiff.within(nextField + 2) || !tiff.u32(nextField, next)) return ERR_APP_MARKERS_CORRUPT;
  const std::uint64_t ifd1 = next & 0xFFFFu;

  std::uint16_t count1 = 0;
  if (!tiff.within(ifd1 + 2) || !tiff.u16(ifd1, count1)) return ERR_APP_MARKERS_CORRUPT;

  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t stripOffset = 0;
  std::optional<std::uint16_t> photometric;
  for (std::uint64_t i = 0; i < count1; ++i) {
    const std::uint64_t entry = ifd1 + 2 + kIfdEntrySize * i;
    std::uint16_t tag = 0;
    if (!tiff.within(entry + 2) || !tiff.u16(entry, tag)) return ERR_APP_MARKERS_CORRUPT;
    if (tag == kTagPhotometricInterpretation) {
      // Read only for the PNG output, so an unreadable value is merely absent.
      std::uint16_t value = 0;
      if (readEntryValue(tiff, entry, value)) photometric = value;
      continue;
    }
    std::uint16_t* target = tag == kTagImageWidth    ? &width
                            : tag == kTagImageLength ? &height
                            : tag == kTagStripOffsets ? &stripOffset
                                                      : nullptr;
    if (!target) continue;
    if (!readEntryValue(tiff, entry, *target)) return ERR_APP_MARKERS_CORRUPT;
  }

  if (stripOffset == 0 || !tiff.within(stripOffset)) return ERR_NO_THUMBNAIL;
  const std::uint64_t stripStart = tiff.start() + stripOffset;
  // A block not read from a file may hold a segment that claims more bytes than it has.
  const auto strip = subView(block, stripStart, trueEnd - stripStart);
  if (!strip) return ERR_APP_MARKERS_CORRUPT;

  out.strip = *strip;
  out.width = width;
  out.height = height;
  out.photometric = photometric;
  return RESULT_OK;
}

ResultCode DigitaImage::getThumbnail(ByteView& strip, std::int32_t& height, std::int32_t& width) const {
  if (!loaded_) return ERR_NOT_LOADED;
  ThumbnailLocation found;
  if (const ResultCode rc = locateThumbnail(markerBlock_, found); rc != RESULT_OK) return rc;
  strip = found.strip;
  height = found.height;
  width = found.width;
  return RESULT_OK;
}

ResultCode DigitaImage::saveThumbnail(const std::string& path, OutputMode mode) const {
  ByteView strip;
  std::int32_t height = 0;
  std::int32_t width = 0;
  return saveBytes(getThumbnail(strip, height, width), strip, path, mode);
}

}  // namespace lumquist
