#pragma once

// The TIFF structure inside an EXIF APP1 segment (EXIF 2.2, section 4.5;
// TIFF 6.0, section 2). The header starts 10 bytes into the segment, behind
// the marker, the length field and the six-byte EXIF identifier. All TIFF
// offsets count from the header's first byte.

#include <cstdint>
#include <optional>

#include <lumquist/container/bytes.h>
#include <lumquist/container/ifd_entry.h>
#include <lumquist/container/segment.h>

namespace lumquist {

inline constexpr std::size_t kTiffHeaderOffset = 10;
inline constexpr std::uint64_t kIfd0Offset = 8;  // taken as fixed, whatever the header says
inline constexpr std::uint64_t kIfdEntrySize = 12;

inline constexpr std::uint16_t kTagExifIfd = 0x8769;
inline constexpr std::uint16_t kTagMakerNote = 0x927C;
inline constexpr std::uint16_t kTagPixelXDimension = 0xA002;
inline constexpr std::uint16_t kTagPixelYDimension = 0xA003;

// TIFF 6.0 field types used here.
inline constexpr std::uint16_t kTypeShort = 3;
inline constexpr std::uint16_t kTypeLong = 4;

// TIFF data cut to the bound its reader must respect. `data` starts at the
// TIFF header; `order` comes from the byte-order mark: 0x4949 ("II") is
// little-endian, any other mark big-endian.
struct TiffView {
  ByteView data;
  Endian order = Endian::big;
};

Endian tiffByteOrder(std::uint16_t mark);

// The TIFF data of an APP1 segment: its bytes from the TIFF header on. nullopt
// when the two bytes of the byte-order mark do not lie inside them.
std::optional<TiffView> tiffInSegment(const Segment& app1);

// An IFD whose entry count and every entry lie wholly inside its TiffView.
// A default-made table has no entries.
class IfdTable {
 public:
  IfdTable() = default;
  IfdTable(TiffView tiff, std::uint64_t offset, std::uint16_t count)
      : tiff_(tiff), offset_(offset), count_(count) {}

  std::uint16_t size() const { return count_; }
  std::uint64_t offset() const { return offset_; }
  // TIFF offset of entry i.
  std::uint64_t entryOffset(std::size_t i) const { return offset_ + 2 + kIfdEntrySize * i; }
  // Entry i converted to host order; i must be below size().
  IfdEntry entry(std::size_t i) const;
  std::optional<IfdEntry> first(std::uint16_t tag) const;
  std::optional<IfdEntry> last(std::uint16_t tag) const;

 private:
  TiffView tiff_;
  std::uint64_t offset_ = 0;
  std::uint16_t count_ = 0;
};

// The IFD at a TIFF offset, or nullopt when its count or any of its entries
// would reach beyond the view.
std::optional<IfdTable> readIfd(const TiffView& tiff, std::uint64_t offset);

}  // namespace lumquist
