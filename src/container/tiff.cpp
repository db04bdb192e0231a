#include "container/tiff.h"

namespace lumquist {

Endian tiffByteOrder(std::uint16_t mark) { return mark == 0x4949 ? Endian::little : Endian::big; }

std::optional<TiffView> tiffInSegment(const Segment& app1) {
  const auto mark = readBE16(app1.bytes, kTiffHeaderOffset);
  if (!mark) return std::nullopt;
  return TiffView{app1.bytes.subspan(kTiffHeaderOffset), tiffByteOrder(*mark)};
}

IfdEntry IfdTable::entry(std::size_t i) const {
  const auto at = static_cast<std::size_t>(entryOffset(i));
  return IfdEntry{load16(tiff_.data, at, tiff_.order), load16(tiff_.data, at + 2, tiff_.order),
                  load32(tiff_.data, at + 4, tiff_.order), load32(tiff_.data, at + 8, tiff_.order)};
}

std::optional<IfdEntry> IfdTable::first(std::uint16_t tag) const {
  for (std::size_t i = 0; i < count_; ++i) {
    const IfdEntry e = entry(i);
    if (e.tag == tag) return e;
  }
  return std::nullopt;
}

std::optional<IfdEntry> IfdTable::last(std::uint16_t tag) const {
  std::optional<IfdEntry> found;
  for (std::size_t i = 0; i < count_; ++i) {
    const IfdEntry e = entry(i);
    if (e.tag == tag) found = e;
  }
  return found;
}

std::optional<IfdTable> readIfd(const TiffView& tiff, std::uint64_t offset) {
  const auto count = readU16(tiff.data, offset, tiff.order);
  if (!count) return std::nullopt;
  // offset < 2^32 + small and count < 2^16, so the sum cannot wrap.
  if (!fits(tiff.data, offset + 2, kIfdEntrySize * *count)) return std::nullopt;
  return IfdTable(tiff, offset, *count);
}

}  // namespace lumquist
