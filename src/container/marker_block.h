#pragma once

// The marker block of a JPEG file (the consecutive APP segments behind its
// first two bytes), the walks over its segments, and the Digita check of its
// EXIF APP1 segment.
//
// A marker segment (JPEG standard, ITU-T T.81, B.1.1.4) is the two-byte
// marker FF xx, a big-endian 16-bit length counting itself and the payload,
// then the payload; the next segment starts length + 2 bytes after the first.
// The walks take that step whatever the length says: a length of 0 or 1
// steps by 2 or 3 bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "container/bytes.h"
#include "container/result_code.h"

namespace lumquist {

inline constexpr std::uint16_t kMarkerApp0 = 0xFFE0;
inline constexpr std::uint16_t kMarkerApp1 = 0xFFE1;
inline constexpr std::uint16_t kMarkerApp2 = 0xFFE2;
inline constexpr std::uint16_t kMarkerApp15 = 0xFFEF;

constexpr bool isAppMarker(std::uint16_t marker) { return marker >= kMarkerApp0 && marker <= kMarkerApp15; }

// FlashPix extension APP2 segments: the type byte and the 16-bit big-endian
// entry count (contents list) or contents-list index (stream data) behind it.
inline constexpr std::size_t kFlashPixTypeOffset = 10;
inline constexpr std::size_t kFlashPixIndexOffset = 11;
inline constexpr std::uint8_t kFlashPixContentsList = 1;
inline constexpr std::uint8_t kFlashPixStreamData = 2;

class PosixFile;

// What is left of a file whose primary image was not read at load: the file,
// kept open, and what is needed to read the rest on demand.
struct UnreadPrimaryImage {
  UnreadPrimaryImage();
  UnreadPrimaryImage(UnreadPrimaryImage&&) noexcept;
  UnreadPrimaryImage& operator=(UnreadPrimaryImage&&) noexcept;
  ~UnreadPrimaryImage();

  std::unique_ptr<PosixFile> file;  // null when nothing can be read any more
  std::uint64_t fileSize = 0;       // at load
  std::uint64_t blockEnd = 0;       // file offset of the first marker outside FF E0..FF EF
  // FF D8 followed by the bytes of the file from `blockEnd` on that were
  // read with the marker block; it lies in the block's storage.
  ByteView head;
};

// A file's marker block and primary image, held in one allocation:
// `markerBlock` is the file from offset 2 up to (not including) the first
// marker outside FF E0..FF EF; `primaryImage`, when it was read, directly
// follows it in `storage` and is FF D8 followed by every byte of the file
// from that marker on. Otherwise `primaryImage` is empty and `unread` says
// how to read it.
struct MarkerBlockFile {
  std::unique_ptr<std::uint8_t[]> storage;
  ByteView markerBlock;
  ByteView primaryImage;
  std::uint32_t primaryImageLength = 0;  // of the whole primary image, read or not
  UnreadPrimaryImage unread;
};

// The first read of a file that is not read whole: enough for the marker
// block of a camera's file (about 32 KB) in one read.
inline constexpr std::size_t kHeadReadSize = 64 * 1024;

// Reads the file at `path` and splits it. With `wantPrimary` the whole file
// is read at once; otherwise only its first kHeadReadSize bytes, and more
// only while the marker block goes on. The primary image is handed out when
// the whole file was read; else the file stays open in `out.unread`.
// Returns 0 and fills `out`, or:
// ERR_CANT_OPEN when the file cannot be opened or is not a regular file;
// ERR_BAD_READ when a read comes up short or the file is too large for
// 32-bit lengths; ERR_INTERNAL when the buffer cannot be allocated;
// ERR_NO_APP_MARKERS when the file ends within its first two bytes, within a
// marker or length field, inside or right after its last APP segment, or
// when its first marker is not an APP marker. `out` is written only on success.
ResultCode readMarkerBlock(const std::string& path, bool wantPrimary, MarkerBlockFile& out);

// The same over a file's bytes held in memory; `out` gets its own copy and
// the primary image only when `wantPrimary` (`out.unread` stays empty).
ResultCode readMarkerBlock(ByteView file, bool wantPrimary, MarkerBlockFile& out);

// Reads the rest of the file into a buffer of its own and hands out the whole
// primary image (FF D8 and the file from the block end on) in `image`. The
// file is closed whatever happens. ERR_BAD_READ when the file is no longer
// open (an earlier attempt failed, or nothing was left unread), when its size
// differs from the size at load, or when the read comes up short;
// ERR_INTERNAL when the buffer cannot be allocated. `storage` and `image`
// are written only on success.
ResultCode readPrimaryImage(UnreadPrimaryImage& unread, std::unique_ptr<std::uint8_t[]>& storage, ByteView& image);

// Whether the unread primary image ends with the end-of-image marker FF D9,
// from the file's last two bytes. ERR_BAD_READ as readPrimaryImage gives it
// for a closed file, a changed size or a short read.
ResultCode unreadEndsWithEoi(const UnreadPrimaryImage& unread, bool& endsWithEoi);

// The walks below go from the block's first byte while a whole 4-byte
// marker-and-length header lies inside the block, and stop, finding nothing,
// at the first marker outside FF E0..FF EF. They return the offset in the
// block of the first segment that matches; the segment itself is not tested
// against the block end, so readers of its payload bound their own reads.

// The first APP1 segment; `length` gets its length field (only when found).
std::optional<std::size_t> findApp1(ByteView block, std::uint16_t& length);

// The first APP2 segment whose type byte is 1 (a FlashPix contents list).
std::optional<std::size_t> findContentsListSegment(ByteView block);

// The first APP2 segment whose type byte is 2 (FlashPix stream data) and
// whose big-endian index equals `index`.
std::optional<std::size_t> findStreamSegment(ByteView block, std::uint16_t index);

// The entry count (0..65535) of the first contents list, or -1 when the
// block has none or its count field would lie beyond the block.
int getContentsListCount(ByteView block);

// Whether `segment`, which starts at an APP1 segment's first byte and runs to
// the end of its marker block, carries a Digita image-info record: IFD0 (at
// TIFF offset 8) holds an Exif IFD pointer, the Exif IFD a MakerNote of at
// least 8 bytes, and the big-endian 32-bit value at offset 4 of the MakerNote
// equals the MakerNote's count. Every read lies inside the segment as its
// length field declares it and inside `segment`; whatever cannot be followed
// within that answers false.
bool isDigitaImage(ByteView segment);

}  // namespace lumquist
