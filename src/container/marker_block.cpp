#include "container/marker_block.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "container/maker_note.h"
#include "container/posix_file.h"

namespace lumquist {

namespace {

// Where the marker block of `file` ends: the offset of the first marker
// outside FF E0..FF EF behind at least one APP segment. nullopt in every case
// that gives ERR_NO_APP_MARKERS. Steps exactly as a reader that seeks
// length - 2 bytes forward from behind each length field would.
std::optional<std::size_t> markerBlockEnd(ByteView file) {
  std::uint64_t at = 2;  // behind the start-of-image marker, which is not examined
  bool sawApp = false;
  for (;;) {
    const auto marker = readBE16(file, at);
    if (!marker) return std::nullopt;
    if (!isAppMarker(*marker)) {
      if (!sawApp) return std::nullopt;
      return static_cast<std::size_t>(at);
    }
    const auto length = readBE16(file, at + 2);
    if (!length) return std::nullopt;
    sawApp = true;
    at += 2 + std::uint64_t{*length};
  }
}

// The file's bytes go to `base + 2`, with two bytes of room in front. The
// marker block (file bytes 2..end) moves down by two, so that FF D8 can take
// the place of its last two bytes right in front of the rest of the file:
// block and primary image become adjacent views of one buffer.
struct Storage {
  std::unique_ptr<std::uint8_t[]> memory;
  std::uint8_t* base = nullptr;
};

ResultCode splitFile(Storage storage, std::size_t size, bool wantPrimary, MarkerBlockFile& out) {
  std::uint8_t* const base = storage.base;
  const auto end = markerBlockEnd(ByteView(base + 2, size));
  if (!end) return ERR_NO_APP_MARKERS;
  std::memmove(base + 2, base + 4, *end - 2);
  const ByteView block(base + 2, *end - 2);
  ByteView primary;
  if (wantPrimary) {
    base[*end] = 0xFF;
    base[*end + 1] = 0xD8;
    primary = ByteView(base + *end, size - *end + 2);
  }
  out.storage = std::move(storage.memory);
  out.markerBlock = block;
  out.primaryImage = primary;
  return RESULT_OK;
}

// Lengths of the block and the primary image are 32-bit.
constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();

// The kernel copies a read from the page cache markedly slower into a buffer
// that starts a few bytes past a page boundary, which is where a fresh large
// allocation begins; the file's bytes therefore start on a page boundary.
constexpr std::size_t kReadAlignment = 4096;

// Default-initialised: the whole buffer is about to be overwritten.
Storage allocateStorage(std::size_t fileSize) {
  Storage storage;
  storage.memory.reset(new (std::nothrow) std::uint8_t[fileSize + 2 + kReadAlignment]);
  if (!storage.memory) return storage;
  const auto address = reinterpret_cast<std::uintptr_t>(storage.memory.get()) + 2;
  const std::size_t pad = (kReadAlignment - address % kReadAlignment) % kReadAlignment;
  storage.base = storage.memory.get() + pad;
  return storage;
}

}  // namespace

ResultCode readMarkerBlock(const std::string& path, bool wantPrimary, MarkerBlockFile& out) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
  // cleared again once the file is known to be regular.
  PosixFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.isOpen()) return ERR_CANT_OPEN;
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return ERR_CANT_OPEN;
  const int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return ERR_CANT_OPEN;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) return ERR_BAD_READ;
  const auto size = static_cast<std::size_t>(st.st_size);

  Storage storage = allocateStorage(size);
  if (!storage.base) return ERR_INTERNAL;
  if (!readFully(file.fd(), MutableByteView(storage.base + 2, size))) return ERR_BAD_READ;
  return splitFile(std::move(storage), size, wantPrimary, out);
}

ResultCode readMarkerBlock(ByteView file, bool wantPrimary, MarkerBlockFile& out) {
  if (file.size() > kMaxFileSize) return ERR_BAD_READ;
  Storage storage = allocateStorage(file.size());
  if (!storage.base) return ERR_INTERNAL;
  if (!file.empty()) std::memcpy(storage.base + 2, file.data(), file.size());
  return splitFile(std::move(storage), file.size(), wantPrimary, out);
}

namespace {

// The segment walk shared by the lookups: `match(at)` is asked about each
// APP segment in turn, `at` being its offset in the block.
template <typename Match>
std::optional<Segment> walkSegments(ByteView block, Match match) {
  std::uint64_t at = 0;
  // The step reads the header in place: a Segment is made only for the match.
  while (fits(block, at, 4)) {
    const auto i = static_cast<std::size_t>(at);
    if (!isAppMarker(load16(block, i, Endian::big))) return std::nullopt;
    if (match(i)) return segmentAt(block, at);
    at += 2 + std::uint64_t{load16(block, i + 2, Endian::big)};
  }
  return std::nullopt;
}

bool isFlashPix(ByteView block, std::size_t at, std::uint8_t type) {
  return load16(block, at, Endian::big) == kMarkerApp2 && readU8(block, at + kFlashPixTypeOffset) == type;
}

std::optional<std::size_t> offsetOf(const std::optional<Segment>& segment) {
  if (!segment) return std::nullopt;
  return segment->offset;
}

}  // namespace

std::optional<Segment> findApp1Segment(ByteView block) {
  return walkSegments(block, [&](std::size_t i) { return load16(block, i, Endian::big) == kMarkerApp1; });
}

std::optional<Segment> findContentsList(ByteView block) {
  return walkSegments(block, [&](std::size_t i) { return isFlashPix(block, i, kFlashPixContentsList); });
}

std::optional<Segment> findStream(ByteView block, std::uint16_t index) {
  return walkSegments(block, [&](std::size_t i) {
    return isFlashPix(block, i, kFlashPixStreamData) && readBE16(block, i + kFlashPixStreamIndexOffset) == index;
  });
}

std::optional<std::size_t> findApp1(ByteView block, std::uint16_t& length) {
  const auto segment = findApp1Segment(block);
  if (segment) length = segment->lengthField();
  return offsetOf(segment);
}

std::optional<std::size_t> findContentsListSegment(ByteView block) { return offsetOf(findContentsList(block)); }

std::optional<std::size_t> findStreamSegment(ByteView block, std::uint16_t index) {
  return offsetOf(findStream(block, index));
}

int getContentsListCount(ByteView block) {
  const auto list = findContentsList(block);
  if (!list) return -1;
  const auto count = readBE16(block, std::uint64_t{list->offset} + kFlashPixEntryCountOffset);
  return count ? int{*count} : -1;
}

bool isDigitaImage(ByteView segment) { return digitaImageFault(segment) == RecordFault::none; }

}  // namespace lumquist
