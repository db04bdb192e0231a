#pragma once

// A marker segment (JPEG standard, ITU-T T.81, B.1.1.4): the two-byte marker
// FF xx, a big-endian 16-bit length counting itself and the payload, then
// the payload. The segment ends length + 2 bytes after its first byte.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "container/bytes.h"

namespace lumquist {

// One marker segment of a block. `bytes` is cut once, to the declared end or
// the block end, whichever comes first; readers of the payload work inside it.
struct Segment {
  std::uint16_t marker = 0;
  std::size_t offset = 0;         // of the marker's first byte, in the block
  std::uint64_t declaredEnd = 0;  // offset + 2 + the length field
  ByteView bytes;                 // from the marker on, at most to declaredEnd

  std::uint16_t lengthField() const { return static_cast<std::uint16_t>(declaredEnd - offset - 2); }
  // Whether the block holds the segment up to its declared end.
  bool whole() const { return offset + bytes.size() == declaredEnd; }
};

// The segment whose marker and length field are the four bytes at `offset`,
// or nullopt when they do not lie wholly inside the block.
std::optional<Segment> segmentAt(ByteView block, std::uint64_t offset);

}  // namespace lumquist
