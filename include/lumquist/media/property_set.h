#pragma once

// FlashPix property-set streams carried in APP2 stream-data segments
// (the OLE property set layout). A stream-data segment holds, behind its
// 13-byte header, a big-endian 32-bit offset; the property set begins that
// many bytes behind offset 17 of the segment. Offsets from its first byte P:
//   0  byte-order mark FE FF        44  offset of the first section from P
// Section at S, offsets from S:
//   4  property count                8  table of (id, value offset) pairs
// A value at S + value offset is a type word followed by a 32-bit integer, or
// by a byte count and the bytes.
//
// Every bound is the end of the marker block, not of the segment: a property
// set may run on past the segment in which it starts.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <string_view>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>
#include <lumquist/container/segment.h>

namespace lumquist {

struct PropertySection {
  std::uint64_t start = 0;  // S, as an offset in the marker block
  std::uint32_t count = 0;  // number of properties in the table
  // The set's 32-bit fields are stored in the reverse of host order: its mark
  // is FE FF (little-endian) and the host is big-endian.
  bool byteReversed = false;

  // The order of every 32-bit field of the set.
  Endian order() const;
};

// One entry of the property table.
struct PropertyEntry {
  std::uint32_t id = 0;
  std::uint64_t value = 0;  // offset in the marker block of the value's type word
};

// A byte-array value: `size` bytes at offset `data` of the marker block, not
// yet tested against its end.
struct PropertyByteArray {
  std::uint64_t data = 0;
  std::uint32_t size = 0;
};

// The first section of the property set that begins in the stream-data
// segment `stream` of the block. Fields are taken in host order and swapped only when the
// set's mark is FE FF on a big-endian host. Returns 0, or
// ERR_APP_MARKERS_CORRUPT when the segment's offset field, the 48-byte stream
// header or the section's first 8 bytes would reach beyond the block;
// `out` is written only on success.
ResultCode findPropertySection(ByteView block, const Segment& stream, PropertySection& out);

// The section of the property-set stream named `name`: the first contents-list
// entry whose name contains it, the first stream-data segment carrying that
// entry's index, then findPropertySection on it. Returns `noEntry` when there
// is no such entry, `noSegment` when there is no such segment, else
// findPropertySection's code.
ResultCode findStreamPropertySection(ByteView block, std::string_view name, ResultCode noEntry,
                                     ResultCode noSegment, PropertySection& out);

// Table entry i (below section.count). Returns 0, or ERR_APP_MARKERS_CORRUPT
// when it would reach beyond the block; `out` is written only on success.
ResultCode readPropertyEntry(ByteView block, const PropertySection& section, std::uint32_t i,
                             PropertyEntry& out);

// The 32-bit integer of a value. Returns 0, or ERR_APP_MARKERS_CORRUPT when
// it would reach beyond the block; `out` is written only on success.
ResultCode readPropertyInt(ByteView block, const PropertySection& section, const PropertyEntry& entry,
                           std::uint32_t& out);

// The byte count of a byte-array value and where its bytes begin. Returns 0,
// or ERR_APP_MARKERS_CORRUPT when the count would reach beyond the block;
// `out` is written only on success.
ResultCode readPropertyByteArray(ByteView block, const PropertySection& section, const PropertyEntry& entry,
                                 PropertyByteArray& out);

// The bytes of a byte array. Returns 0, or ERR_APP_MARKERS_CORRUPT when they
// do not lie wholly inside the block; `out` is written only on success.
ResultCode propertyBytes(ByteView block, const PropertyByteArray& array, ByteView& out);

// Calls visit(const PropertyEntry&) -> ResultCode for every table entry in
// order. Stops at the first failure, the walk's or visit's, and returns it;
// otherwise 0.
template <class Visit>
ResultCode forEachProperty(ByteView block, const PropertySection& section, Visit&& visit) {
  for (std::uint32_t i = 0; i < section.count; ++i) {
    PropertyEntry entry;
    if (const ResultCode rc = readPropertyEntry(block, section, i, entry); rc != RESULT_OK) return rc;
    if (const ResultCode rc = visit(static_cast<const PropertyEntry&>(entry)); rc != RESULT_OK) return rc;
  }
  return RESULT_OK;
}

}  // namespace lumquist
