#include <lumquist/media/property_set.h>

#include <lumquist/container/byte_order.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/media/contents_list.h>

#include "container/flashpix.h"

namespace lumquist {

namespace {

constexpr std::uint64_t kStreamHeaderSize = 48;
constexpr std::uint64_t kSectionOffsetField = 44;
constexpr std::uint64_t kSectionHeaderSize = 8;
constexpr std::uint64_t kPropertyEntrySize = 8;

constexpr Endian kHostOrder = hostIsBigEndian() ? Endian::big : Endian::little;
constexpr Endian kSwappedOrder = hostIsBigEndian() ? Endian::little : Endian::big;

}  // namespace

Endian PropertySection::order() const { return byteReversed ? kSwappedOrder : kHostOrder; }

ResultCode findPropertySection(ByteView block, const Segment& stream, PropertySection& out) {
  const auto offset = readBE32(block, std::uint64_t{stream.offset} + kFlashPixStreamOffsetField);
  if (!offset) return ERR_APP_MARKERS_CORRUPT;
  const std::uint64_t p = std::uint64_t{stream.offset} + kFlashPixStreamDataOffset + *offset;
  if (!fits(block, p, kStreamHeaderSize)) return ERR_APP_MARKERS_CORRUPT;

  const auto at = static_cast<std::size_t>(p);
  PropertySection section;
  section.byteReversed = block[at] == 0xFE && block[at + 1] == 0xFF && hostIsBigEndian();
  const std::uint64_t s = p + load32(block, at + kSectionOffsetField, section.order());
  if (!fits(block, s, kSectionHeaderSize)) return ERR_APP_MARKERS_CORRUPT;
  section.start = s;
  section.count = load32(block, static_cast<std::size_t>(s) + 4, section.order());
  out = section;
  return RESULT_OK;
}

ResultCode readPropertyEntry(ByteView block, const PropertySection& section, std::uint32_t i,
                             PropertyEntry& out) {
  const std::uint64_t at = section.start + kSectionHeaderSize + kPropertyEntrySize * i;
  if (!fits(block, at, kPropertyEntrySize)) return ERR_APP_MARKERS_CORRUPT;
  const auto k = static_cast<std::size_t>(at);
  out.id = load32(block, k, section.order());
  out.value = section.start + load32(block, k + 4, section.order());
  return RESULT_OK;
}

ResultCode readPropertyInt(ByteView block, const PropertySection& section, const PropertyEntry& entry,
                           std::uint32_t& out) {
  const auto v = readU32(block, entry.value + 4, section.order());
  if (!v) return ERR_APP_MARKERS_CORRUPT;
  out = *v;
  return RESULT_OK;
}

ResultCode readPropertyByteArray(ByteView block, const PropertySection& section, const PropertyEntry& entry,
                                 PropertyByteArray& out) {
  std::uint32_t size = 0;
  if (const ResultCode rc = readPropertyInt(block, section, entry, size); rc != RESULT_OK) return rc;
  out = PropertyByteArray{entry.value + 8, size};
  return RESULT_OK;
}

ResultCode propertyBytes(ByteView block, const PropertyByteArray& array, ByteView& out) {
  const auto bytes = subView(block, array.data, array.size);
  if (!bytes) return ERR_APP_MARKERS_CORRUPT;
  out = *bytes;
  return RESULT_OK;
}

ResultCode findStreamPropertySection(ByteView block, std::string_view name, ResultCode noEntry,
                                     ResultCode noSegment, PropertySection& out) {
  const int index = findContentsEntry(block, name);
  if (index < 0) return noEntry;
  const auto stream = findStream(block, static_cast<std::uint16_t>(index));
  if (!stream) return noSegment;
  return findPropertySection(block, *stream, out);
}

}  // namespace lumquist
