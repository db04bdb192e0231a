#pragma once

// The FlashPix contents list of a Digita marker block: the APP2 segment of
// type 1 that names the FlashPix extension streams. Its entries follow the
// segment header at offset 13, one behind the other, big-endian:
//   entity size (u32; 0xFFFFFFFF marks a storage), default value (1 byte),
//   name as 16-bit units ended by a 00 00 unit (the first byte of each unit is
//   the character), and for a storage a 16-byte class identifier.
// An entry's index is its 0-based position; stream-data segments carry it.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <string_view>

#include <lumquist/container/bytes.h>

namespace lumquist {

inline constexpr std::uint32_t kStorageEntitySize = 0xFFFFFFFFu;

// Names are compared by their first 255 characters.
inline constexpr std::size_t kMaxEntryNameLength = 255;

// The index of the first entry whose name contains `name` (byte-wise,
// case-sensitive; an empty name matches the first entry), or -1 when the block
// has no contents list, the list is empty, no entry matches, or an entry
// would run past the end of the contents-list segment or of the block.
// On a match the entry's entity size is stored in *entitySize when given;
// on -1 it is not touched.
int findContentsEntry(ByteView block, std::string_view name, std::uint32_t* entitySize = nullptr);

}  // namespace lumquist
