#pragma once

// FlashPix extension APP2 segments (FlashPix extension data of EXIF),
// offsets from the segment's first byte. Behind the marker, the length field
// and a six-byte identifier come the type byte and a big-endian 16-bit field
// whose meaning depends on the type. The segment header fields are
// big-endian; what follows them is read by media/.

#include <cstddef>
#include <cstdint>

namespace lumquist {

inline constexpr std::size_t kFlashPixTypeOffset = 10;
inline constexpr std::uint8_t kFlashPixContentsList = 1;
inline constexpr std::uint8_t kFlashPixStreamData = 2;

// Contents list: its entry count, then the entries.
inline constexpr std::size_t kFlashPixEntryCountOffset = 11;
inline constexpr std::size_t kFlashPixFirstEntryOffset = 13;

// Stream data: the contents-list index of its stream, a 32-bit offset (where
// a property set begins, counted from the stream's bytes), then the stream's
// bytes to the end of the segment.
inline constexpr std::size_t kFlashPixStreamIndexOffset = 11;
inline constexpr std::size_t kFlashPixStreamOffsetField = 13;
inline constexpr std::size_t kFlashPixStreamDataOffset = 17;

}  // namespace lumquist
