#pragma once

// A marker segment (JPEG standard, ITU-T T.81, B.1.1.4): the two-byte marker
// FF xx, a big-endian 16-bit length counting itself and the payload, then
// the payload. The segment ends length + 2 bytes after its first byte.

#include <lumquist/cxx20.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <lumquist/container/bytes.h>

namespace lumquist {

// One marker segment of a block. `bytes` is cut once, to the declared end or
// the block end, whichever comes first; readers of the payload work inside it.
struct Segment {
  std::uint16_t marker = 0;
  std::size_t offset = 0;         // of the marker's first byte, in the block
  std::uint64_t declaredEnd = 0;  // offset + 2 + the length field
  ByteView bytes;                 // from the marker on, at most to declaredEnd

  constexpr std::uint16_t lengthField() const { return static_cast<std::uint16_t>(declaredEnd - offset - 2); }
  // Whether the block holds the segment up to its declared end.
  constexpr bool whole() const { return offset + bytes.size() == declaredEnd; }
};

// The segment whose marker and length field are the four bytes at `offset`,
// or nullopt when they do not lie wholly inside the block.
constexpr std::optional<Segment> segmentAt(ByteView block, std::uint64_t offset) {
  if (!fits(block, offset, 4)) return std::nullopt;
  const auto at = static_cast<std::size_t>(offset);
  Segment s;
  s.marker = load16(block, at, Endian::big);
  s.offset = at;
  s.declaredEnd = offset + 2 + load16(block, at + 2, Endian::big);
  const std::uint64_t end = s.declaredEnd < block.size() ? s.declaredEnd : block.size();
  s.bytes = block.subspan(at, static_cast<std::size_t>(end - offset));
  return s;
}

}  // namespace lumquist
