#include <lumquist/media/contents_list.h>

#include <array>

#include <lumquist/container/marker_block.h>

#include "container/flashpix.h"

namespace lumquist {

namespace {

constexpr std::uint64_t kClassIdSize = 16;

}  // namespace

int findContentsEntry(ByteView block, std::string_view name, std::uint32_t* entitySize) {
  const auto segment = findContentsList(block);
  if (!segment) return -1;
  const ByteView list = segment->bytes;

  const auto count = readBE16(list, kFlashPixEntryCountOffset);
  if (!count || *count == 0) return -1;

  // Compared as a zero-terminated string: a stored zero byte ends the name.
  const std::string_view wanted = name.substr(0, name.find('\0'));
  std::array<char, kMaxEntryNameLength> narrowed{};

  // Offsets are checked against the segment's size once per step; the
  // bytes are then read by index (a listing looks up three names a file).
  const std::size_t end = list.size();
  std::size_t at = kFlashPixFirstEntryOffset;
  for (int index = 0; index < *count; ++index) {
    if (at > end || end - at < 5) return -1;
    const std::uint32_t size = load32(list, at, Endian::big);
    at += 5;

    std::size_t length = 0;
    bool ended = false;
    for (;;) {
      if (end - at < 2) return -1;
      const std::uint8_t first = list[at];
      const std::uint8_t second = list[at + 1];
      at += 2;
      if ((first | second) == 0) break;
      if (first == 0) ended = true;
      else if (!ended && length < narrowed.size()) narrowed[length++] = static_cast<char>(first);
    }

    if (std::string_view(narrowed.data(), length).find(wanted) != std::string_view::npos) {
      if (entitySize) *entitySize = size;
      return index;
    }
    if (size == kStorageEntitySize) at += kClassIdSize;
  }
  return -1;
}

}  // namespace lumquist
