#include "container/segment.h"

namespace lumquist {

std::optional<Segment> segmentAt(ByteView block, std::uint64_t offset) {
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
