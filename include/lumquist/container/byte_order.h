#pragma once

// Host byte-order tests and in-place conversions of 16- and 32-bit values.
// Multi-byte fields of JPEG and FlashPix segment headers and of the image-info
// record are big-endian; TIFF values follow their header's byte-order mark.

#include <lumquist/cxx20.h>

#include <bit>
#include <cstdint>

#include <lumquist/container/ifd_entry.h>

namespace lumquist {

constexpr bool hostIsBigEndian() { return std::endian::native == std::endian::big; }

constexpr void swapBytes16(std::uint16_t& v) { v = static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

constexpr void swapBytes32(std::uint32_t& v) {
  v = ((v & 0x000000FFu) << 24) | ((v & 0x0000FF00u) << 8) | ((v & 0x00FF0000u) >> 8) |
      ((v & 0xFF000000u) >> 24);
}

// The same call converts host order to big-endian.
constexpr void bigEndianToHost16(std::uint16_t& v) {
  if (!hostIsBigEndian()) swapBytes16(v);
}

constexpr void bigEndianToHost32(std::uint32_t& v) {
  if (!hostIsBigEndian()) swapBytes32(v);
}

// Reverses the byte order of each field of an IFD entry read in the other
// order than the host's. The value field is swapped whole, as a 32-bit
// number, whatever its type.
constexpr void swapIfdEntry(IfdEntry& e) {
  swapBytes16(e.tag);
  swapBytes16(e.type);
  swapBytes32(e.count);
  swapBytes32(e.value);
}

}  // namespace lumquist
