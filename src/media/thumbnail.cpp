#include <lumquist/media/thumbnail.h>

#include <lumquist/container/marker_block.h>

#include "container/tiff.h"

namespace lumquist {

namespace {

// The TIFF data of the APP1 segment read the thumbnail's way: values come
// from the segment's bytes, bound tests are made against the APP1 limit, the
// segment's start plus its length field, two bytes before its declared end.
struct ThumbnailTiff {
  TiffView tiff;
  std::uint16_t lengthField = 0;

  // Whether TIFF offset `end` lies at or before the APP1 limit.
  bool within(std::uint64_t end) const { return kTiffHeaderOffset + end <= lengthField; }
  std::optional<std::uint16_t> u16(std::uint64_t at) const {
    if (!within(at + 2)) return std::nullopt;
    return readU16(tiff.data, at, tiff.order);
  }
  // Only the first two bytes are tested against the APP1 limit; the other
  // two still lie before the declared end.
  std::optional<std::uint32_t> u32(std::uint64_t at) const {
    if (!within(at + 2)) return std::nullopt;
    return readU32(tiff.data, at, tiff.order);
  }
};

// The 16-bit value of the IFD entry at TIFF offset `entry`: the low-order 16
// bits of a LONG, the first two bytes of the value field for any other type.
// nullopt when those two bytes lie beyond the APP1 limit.
std::optional<std::uint16_t> entryValue(const ThumbnailTiff& t, std::uint64_t entry) {
  const auto type = t.u16(entry + 2);
  if (!type) return std::nullopt;
  if (*type != kTypeLong) return t.u16(entry + 8);
  const auto wide = t.u32(entry + 8);
  if (!wide) return std::nullopt;
  return static_cast<std::uint16_t>(*wide & 0xFFFFu);
}

}  // namespace

ResultCode locateThumbnail(ByteView block, ThumbnailLocation& out) {
  const auto app1 = findApp1Segment(block);
  if (!app1) return ERR_APP1_MARKER_NULL;
  // Every read below lies before the declared end, so the segment's bytes
  // bound them as the block would.
  const auto found = tiffInSegment(*app1);
  if (!found) return ERR_APP_MARKERS_CORRUPT;
  const ThumbnailTiff tiff{*found, app1->lengthField()};
  // The header's 8 bytes, of which only the byte-order mark is used.
  if (!tiff.within(8)) return ERR_APP_MARKERS_CORRUPT;

  const auto count0 = tiff.u16(kIfd0Offset);
  if (!count0) return ERR_APP_MARKERS_CORRUPT;
  const auto next = tiff.u32(kIfd0Offset + 2 + kIfdEntrySize * *count0);
  if (!next) return ERR_APP_MARKERS_CORRUPT;
  const std::uint64_t ifd1 = *next & 0xFFFFu;

  const auto count1 = tiff.u16(ifd1);
  if (!count1) return ERR_APP_MARKERS_CORRUPT;

  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t stripOffset = 0;
  std::optional<std::uint16_t> photometric;
  for (std::uint64_t i = 0; i < *count1; ++i) {
    const std::uint64_t entry = ifd1 + 2 + kIfdEntrySize * i;
    const auto tag = tiff.u16(entry);
    if (!tag) return ERR_APP_MARKERS_CORRUPT;
    if (*tag == kTagPhotometricInterpretation) {
      // Read only for the PNG output, so an unreadable value is merely absent.
      if (const auto value = entryValue(tiff, entry)) photometric = value;
      continue;
    }
    std::uint16_t* target = *tag == kTagImageWidth    ? &width
                            : *tag == kTagImageLength ? &height
                            : *tag == kTagStripOffsets ? &stripOffset
                                                       : nullptr;
    if (!target) continue;
    const auto value = entryValue(tiff, entry);
    if (!value) return ERR_APP_MARKERS_CORRUPT;
    *target = *value;
  }

  if (stripOffset == 0 || !tiff.within(stripOffset)) return ERR_NO_THUMBNAIL;
  // The strip runs to the declared end; a block not read from a file may
  // hold a segment that claims more bytes than it has.
  if (!app1->whole()) return ERR_APP_MARKERS_CORRUPT;

  out.strip = tiff.tiff.data.subspan(stripOffset);
  out.width = width;
  out.height = height;
  out.photometric = photometric;
  return RESULT_OK;
}

}  // namespace lumquist
