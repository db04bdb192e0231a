#include <lumquist/container/marker_block.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "container/flashpix.h"
#include "container/maker_note.h"
#include "container/posix_file.h"
#include "container/unread_primary_image.h"

namespace lumquist {

MarkerBlockFile::MarkerBlockFile() = default;
MarkerBlockFile::MarkerBlockFile(MarkerBlockFile&&) noexcept = default;
MarkerBlockFile& MarkerBlockFile::operator=(MarkerBlockFile&&) noexcept = default;
MarkerBlockFile::~MarkerBlockFile() = default;

namespace {

// The walk over a file's APP segments, able to stop where the bytes read so
// far end and go on once more have arrived. It steps exactly as a reader
// that seeks length - 2 bytes forward from behind each length field would.
struct BlockWalk {
  std::uint64_t at = 2;  // behind the start-of-image marker, which is not examined
  bool sawApp = false;

  enum class Step { blockEnds, noBlock, needMore };

  // blockEnds: the block ends at `at`, the offset of the first marker
  // outside FF E0..FF EF behind at least one APP segment. needMore: the
  // bytes up to `at + 4` are needed to go on; when `have` is the whole file,
  // that means there is no marker block (ERR_NO_APP_MARKERS) like noBlock.
  Step advance(ByteView have) {
    for (;;) {
      const auto marker = readBE16(have, at);
      if (!marker) return Step::needMore;
      if (!isAppMarker(*marker)) return sawApp ? Step::blockEnds : Step::noBlock;
      const auto length = readBE16(have, at + 2);
      if (!length) return Step::needMore;
      sawApp = true;
      at += 2 + std::uint64_t{*length};
    }
  }
};

// Lengths of the block and the primary image are 32-bit.
constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();

// The kernel copies a read from the page cache markedly slower into a buffer
// that starts a few bytes past a page boundary, which is where a fresh large
// allocation begins. Every buffer a file is read into therefore puts the
// file's byte k at an address that is k modulo the page size.
constexpr std::size_t kReadAlignment = 4096;

struct Storage {
  std::unique_ptr<std::uint8_t[]> memory;
  std::uint8_t* base = nullptr;
};

// Room for `bytes` bytes at `base`, whose address is `phase` modulo
// kReadAlignment; `base` stays null when the memory cannot be had.
// Default-initialised: the whole buffer is about to be overwritten.
Storage allocateStorage(std::size_t bytes, std::uint64_t phase) {
  Storage storage;
  storage.memory.reset(new (std::nothrow) std::uint8_t[bytes + kReadAlignment]);
  if (!storage.memory) return storage;
  const auto address = reinterpret_cast<std::uintptr_t>(storage.memory.get());
  const std::size_t pad = static_cast<std::size_t>((phase + kReadAlignment - address % kReadAlignment) % kReadAlignment);
  storage.base = storage.memory.get() + pad;
  return storage;
}

// The file's first `have` bytes go to `base + 2`, with two bytes of room in
// front: allocated for `capacity` file bytes.
Storage allocateFileStorage(std::size_t capacity) { return allocateStorage(capacity + 2, kReadAlignment - 2); }

// `have` bytes of the file lie at `base + 2`. Read whole, the marker block
// (file bytes 2..end) moves down by two, so that FF D8 can take the place of
// its last two bytes right in front of the rest of the file: block and
// primary image become adjacent views of one buffer, and the primary image
// is handed out when `keepPrimary`. Otherwise the block stays where it was
// read (the move would copy it for nothing: the primary image gets a buffer
// of its own when asked for) and the part of the primary image read with it
// goes to `out.unread->head`, with the file open in `file`.
void splitFile(Storage storage, std::size_t have, std::uint64_t fileSize, std::size_t end, bool keepPrimary,
               PosixFile file, MarkerBlockFile& out) {
  std::uint8_t* const base = storage.base;
  out.primaryImageLength = static_cast<std::uint32_t>(fileSize - end + 2);
  out.primaryImage = {};
  out.unread.reset();
  if (have == fileSize) {
    std::memmove(base + 2, base + 4, end - 2);
    base[end] = 0xFF;
    base[end + 1] = 0xD8;
    out.markerBlock = ByteView(base + 2, end - 2);
    if (keepPrimary) out.primaryImage = ByteView(base + end, have - end + 2);
  } else {
    out.markerBlock = ByteView(base + 4, end - 2);
    out.unread = std::make_unique<UnreadPrimaryImage>();
    out.unread->file = std::move(file);
    out.unread->fileSize = fileSize;
    out.unread->blockEnd = end;
    out.unread->head = ByteView(base + 2 + end, have - end);
  }
  out.storage = std::move(storage.memory);
}

// Probes per round of probeBlockEnd; a block of tiny segments takes several.
constexpr std::size_t kMaxHeaderProbes = 1 << 16;

// How far to read a block that goes on beyond the bytes held: the headers of
// its segments from file offset `at` on are read four bytes at a time,
// without their payloads, so that the rest of the block arrives in one read
// into a buffer of the right size (a block as long as the file then costs
// one buffer, not a chain of growing copies). The walk over the bytes read
// has the last word on what they hold. Returns a file offset above `at`.
std::uint64_t probeBlockEnd(int fd, std::uint64_t at, std::uint64_t fileSize) {
  for (std::size_t probes = 0; probes < kMaxHeaderProbes; ++probes) {
    std::array<std::uint8_t, 4> header{};
    if (at > fileSize || fileSize - at < header.size() || !readFullyAt(fd, MutableByteView(header), at)) break;
    if (!isAppMarker(load16(header, 0, Endian::big))) break;
    at += 2 + std::uint64_t{load16(header, 2, Endian::big)};
  }
  return std::min(fileSize, at + 4);
}

// The file's size from fstat, when it is a regular file.
std::optional<std::uint64_t> regularFileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Whether the open file still has the size it had at load.
bool sizeUnchanged(const UnreadPrimaryImage& unread) {
  return unread.file.isOpen() && regularFileSize(unread.file.fd()) == unread.fileSize;
}

}  // namespace

ResultCode readMarkerBlock(const std::string& path, bool wantPrimary, MarkerBlockFile& out) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; a regular
  // file reads as if it were not set (and readFully clears it if it counts).
  PosixFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.isOpen()) return ERR_CANT_OPEN;
  const auto fileSize = regularFileSize(file.fd());
  if (!fileSize) return ERR_CANT_OPEN;
  if (*fileSize > kMaxFileSize) return ERR_BAD_READ;
  const auto size = static_cast<std::size_t>(*fileSize);

  std::size_t have = wantPrimary ? size : std::min(size, kHeadReadSize);
  Storage storage = allocateFileStorage(have);
  if (!storage.base) return ERR_INTERNAL;
  if (!readFully(file.fd(), MutableByteView(storage.base + 2, have))) return ERR_BAD_READ;

  BlockWalk walk;
  for (;;) {
    const BlockWalk::Step step = walk.advance(ByteView(storage.base + 2, have));
    if (step == BlockWalk::Step::blockEnds) break;
    if (step == BlockWalk::Step::noBlock || have == size) return ERR_NO_APP_MARKERS;
    const auto more = static_cast<std::size_t>(probeBlockEnd(file.fd(), walk.at, size));
    Storage larger = allocateFileStorage(more);
    if (!larger.base) return ERR_INTERNAL;
    std::memcpy(larger.base + 2, storage.base + 2, have);
    if (!readFully(file.fd(), MutableByteView(larger.base + 2 + have, more - have))) return ERR_BAD_READ;
    storage = std::move(larger);
    have = more;
  }
  // A file read whole is closed on return.
  splitFile(std::move(storage), have, size, static_cast<std::size_t>(walk.at), true, std::move(file), out);
  return RESULT_OK;
}

ResultCode readMarkerBlock(ByteView file, bool wantPrimary, MarkerBlockFile& out) {
  if (file.size() > kMaxFileSize) return ERR_BAD_READ;
  BlockWalk walk;
  if (walk.advance(file) != BlockWalk::Step::blockEnds) return ERR_NO_APP_MARKERS;
  Storage storage = allocateFileStorage(file.size());
  if (!storage.base) return ERR_INTERNAL;
  if (!file.empty()) std::memcpy(storage.base + 2, file.data(), file.size());
  splitFile(std::move(storage), file.size(), file.size(), static_cast<std::size_t>(walk.at), wantPrimary,
            PosixFile(-1), out);
  return RESULT_OK;
}

ResultCode readPrimaryImage(UnreadPrimaryImage& unread, std::unique_ptr<std::uint8_t[]>& storage, ByteView& image) {
  // Closed at the end whatever happens: a failed read is not tried again.
  const PosixFile file = std::move(unread.file);
  if (!file.isOpen() || regularFileSize(file.fd()) != unread.fileSize) return ERR_BAD_READ;
  const auto length = static_cast<std::size_t>(unread.fileSize - unread.blockEnd + 2);
  const std::size_t held = unread.head.size();
  // The file's byte blockEnd goes to base + 2, behind FF D8.
  Storage rest = allocateStorage(length, unread.blockEnd - 2);
  if (!rest.base) return ERR_INTERNAL;
  rest.base[0] = 0xFF;
  rest.base[1] = 0xD8;
  std::memcpy(rest.base + 2, unread.head.data(), held);
  if (!readFullyAt(file.fd(), MutableByteView(rest.base + 2 + held, length - 2 - held), unread.blockEnd + held)) {
    return ERR_BAD_READ;
  }
  storage = std::move(rest.memory);
  image = ByteView(rest.base, length);
  return RESULT_OK;
}

ResultCode unreadEndsWithEoi(const UnreadPrimaryImage& unread, bool& endsWithEoi) {
  if (!unread.file.isOpen()) return ERR_BAD_READ;
  // The primary image holds at least the marker that ended the block, so its
  // last two bytes are the file's. Asked for one byte more, a file that still
  // ends where it ended at load returns exactly those two, and a grown one
  // three: one read instead of an fstat and a read, once a file for a
  // listing. Fewer than two (truncated, or a short read) is settled by the
  // size itself.
  std::array<std::uint8_t, 3> tail{};
  const std::optional<std::size_t> got = readOnceAt(unread.file.fd(), MutableByteView(tail), unread.fileSize - 2);
  if (!got || *got > 2) return ERR_BAD_READ;
  if (*got < 2 && (!sizeUnchanged(unread) ||
                   !readFullyAt(unread.file.fd(), MutableByteView(tail).first(2), unread.fileSize - 2))) {
    return ERR_BAD_READ;
  }
  endsWithEoi = tail[0] == 0xFF && tail[1] == 0xD9;
  return RESULT_OK;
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
