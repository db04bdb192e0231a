#pragma once

// The marker block of a JPEG file (the consecutive APP segments behind its
// first two bytes), the walks over its segments, and the Digita check of its
// EXIF APP1 segment.
//
// A walk steps from each segment to its declared end (<lumquist/container/segment.h>),
// whatever the length says: a length of 0 or 1 steps by 2 or 3 bytes.

#include <lumquist/cxx20.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <lumquist/container/bytes.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>
#include <lumquist/container/segment.h>

namespace lumquist {

inline constexpr std::uint16_t kMarkerApp0 = 0xFFE0;
inline constexpr std::uint16_t kMarkerApp1 = 0xFFE1;
inline constexpr std::uint16_t kMarkerApp2 = 0xFFE2;
inline constexpr std::uint16_t kMarkerApp15 = 0xFFEF;

constexpr bool isAppMarker(std::uint16_t marker) { return marker >= kMarkerApp0 && marker <= kMarkerApp15; }

// The Digita image-info record, the whole contents of the MakerNote that
// isDigitaImage accepts, is this many bytes.
inline constexpr std::size_t kImageInfoRecordSize = 1021;

// What is left open of a file whose primary image was not read with its
// marker block (<lumquist/container/primary_image.h> reads it).
struct UnreadPrimaryImage;

// With `wantPrimary`, a file up to this size is read whole at once; a
// larger one only as far as its marker block goes, so that memory does not
// grow with the file: its primary image is then copied from the file when
// it is saved.
inline constexpr std::uint64_t kWholeFileReadLimit = std::uint64_t{64} << 20;

// A file's marker block and primary image: `markerBlock` is the file from
// offset 2 up to (not including) the first marker outside FF E0..FF EF;
// `primaryImage`, when it was read, lies in the same allocation and is FF D8
// followed by every byte of the file from that marker on. Otherwise
// `primaryImage` is empty and `unread`, when set, holds the file open to
// read it (<lumquist/container/primary_image.h>).
struct MarkerBlockFile {
  MarkerBlockFile();
  MarkerBlockFile(MarkerBlockFile&&) noexcept;
  MarkerBlockFile& operator=(MarkerBlockFile&&) noexcept;
  ~MarkerBlockFile();

  std::unique_ptr<std::uint8_t[]> storage;
  ByteView markerBlock;
  ByteView primaryImage;
  std::uint64_t primaryImageLength = 0;  // of the whole primary image, read or not
  std::unique_ptr<UnreadPrimaryImage> unread;
  // The file's modification time when it was opened; none for bytes held in memory.
  std::optional<FileTime> modified;
};

// Reads the file at `path` and splits it. With `wantPrimary` a file of at
// most kWholeFileReadLimit bytes is read whole at once; otherwise only its
// first 64 KiB (enough for the marker block of a camera's file), and more
// only while the marker block goes on. The primary image is handed out when
// the whole file was read; otherwise the file stays open in `out.unread`
// until `out` is destroyed. Returns 0 and fills `out`, or:
// ERR_CANT_OPEN when the file cannot be opened or is not a regular file;
// ERR_BAD_READ when a read comes up short; ERR_INTERNAL when the buffer
// cannot be allocated; ERR_NO_APP_MARKERS when the file ends within its
// first two bytes, within a marker or length field, inside or right after
// its last APP segment, or when its first marker is not an APP marker.
// `out` is written only on success.
ResultCode readMarkerBlock(const std::string& path, bool wantPrimary, MarkerBlockFile& out);

// The same over a file's bytes held in memory; `out` gets its own copy and
// the primary image only when `wantPrimary` (`out.unread` stays empty).
ResultCode readMarkerBlock(ByteView file, bool wantPrimary, MarkerBlockFile& out);

// The walks below go from the block's first byte while a whole 4-byte
// marker-and-length header lies inside the block, and stop, finding nothing,
// at the first marker outside FF E0..FF EF. A segment matches by bytes read
// from the block, not from the segment: a type byte or index behind a short
// segment's declared end still counts, one behind the block end does not.

// The first APP1 segment.
std::optional<Segment> findApp1Segment(ByteView block);

// The first APP2 segment whose type byte is 1 (a FlashPix contents list).
std::optional<Segment> findContentsList(ByteView block);

// The first APP2 segment whose type byte is 2 (FlashPix stream data) and
// whose big-endian index equals `index`.
std::optional<Segment> findStream(ByteView block, std::uint16_t index);

// The same walks giving the segment's offset in the block. findApp1 also
// stores the segment's length field in `length` (only when found).
std::optional<std::size_t> findApp1(ByteView block, std::uint16_t& length);
std::optional<std::size_t> findContentsListSegment(ByteView block);
std::optional<std::size_t> findStreamSegment(ByteView block, std::uint16_t index);

// The entry count (0..65535) of the first contents list, or -1 when the
// block has none or its count field would lie beyond the block. Like the
// walk's type test, the count is read from the block, even behind a short
// segment's declared end.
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
