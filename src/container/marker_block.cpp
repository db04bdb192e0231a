#include <lumquist/container/marker_block.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "container/file_buffer.h"
#include "container/flashpix.h"
#include "container/maker_note.h"
#include "container/unread_primary_image.h"
#include "platform/input_file.h"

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

// The file's first `have` bytes go to `base + 2`, with two bytes of room in
// front: allocated for `capacity` file bytes.
FileBuffer allocateFileStorage(std::size_t capacity) { return allocateFileBuffer(capacity + 2, 4096 - 2); }

// `have` bytes of the file lie at `base + 2`. Read whole, the marker block
// (file bytes 2..end) moves down by two, so that FF D8 can take the place of
// its last two bytes right in front of the rest of the file: block and
// primary image become adjacent views of one buffer, and the primary image
// is handed out when `keepPrimary`. Otherwise the block stays where it was
// read (the move would copy it for nothing: the primary image gets a buffer
// of its own when asked for) and the part of the primary image read with it
// goes to `out.unread->head`, with the file open in `file`.
void splitFile(FileBuffer storage, std::size_t have, std::uint64_t fileSize, std::size_t end, bool keepPrimary,
               platform::InputFile file, MarkerBlockFile& out) {
  std::uint8_t* const base = storage.base;
  out.primaryImageLength = fileSize - end + 2;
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
std::uint64_t probeBlockEnd(const platform::InputFile& file, std::uint64_t at) {
  const std::uint64_t fileSize = file.size();
  for (std::size_t probes = 0; probes < kMaxHeaderProbes; ++probes) {
    std::array<std::uint8_t, 4> header{};
    if (at > fileSize || fileSize - at < header.size() || !file.readAt(header, at)) break;
    if (!isAppMarker(load16(header, 0, Endian::big))) break;
    at += 2 + std::uint64_t{load16(header, 2, Endian::big)};
  }
  return std::min(fileSize, at + 4);
}

}  // namespace

ResultCode readMarkerBlock(const std::string& path, bool wantPrimary, MarkerBlockFile& out) {
  platform::InputFile file;
  if (file.open(path) != 0) return ERR_CANT_OPEN;
  const std::uint64_t size = file.size();

  const bool whole = wantPrimary && size <= kWholeFileReadLimit;
  auto have = static_cast<std::size_t>(std::min<std::uint64_t>(size, whole ? kWholeFileReadLimit : kHeadReadSize));
  FileBuffer storage = allocateFileStorage(have);
  if (!storage.base) return ERR_INTERNAL;
  if (!file.readAt(MutableByteView(storage.base + 2, have), 0)) return ERR_BAD_READ;

  BlockWalk walk;
  for (;;) {
    const BlockWalk::Step step = walk.advance(ByteView(storage.base + 2, have));
    if (step == BlockWalk::Step::blockEnds) break;
    if (step == BlockWalk::Step::noBlock || have == size) return ERR_NO_APP_MARKERS;
    const std::uint64_t more = probeBlockEnd(file, walk.at);
    if (!fitsInMemory(more)) return ERR_INTERNAL;
    FileBuffer larger = allocateFileStorage(static_cast<std::size_t>(more));
    if (!larger.base) return ERR_INTERNAL;
    std::memcpy(larger.base + 2, storage.base + 2, have);
    if (!file.readAt(MutableByteView(larger.base + 2 + have, static_cast<std::size_t>(more) - have), have)) {
      return ERR_BAD_READ;
    }
    storage = std::move(larger);
    have = static_cast<std::size_t>(more);
  }
  const platform::FileClock modified = file.modified();
  // A file read whole is closed on return.
  splitFile(std::move(storage), have, size, static_cast<std::size_t>(walk.at), true, std::move(file), out);
  out.modified = FileTime{modified.seconds, modified.nanoseconds};
  return RESULT_OK;
}

ResultCode readMarkerBlock(ByteView file, bool wantPrimary, MarkerBlockFile& out) {
  BlockWalk walk;
  if (walk.advance(file) != BlockWalk::Step::blockEnds) return ERR_NO_APP_MARKERS;
  if (!fitsInMemory(file.size())) return ERR_INTERNAL;
  FileBuffer storage = allocateFileStorage(file.size());
  if (!storage.base) return ERR_INTERNAL;
  if (!file.empty()) std::memcpy(storage.base + 2, file.data(), file.size());
  splitFile(std::move(storage), file.size(), file.size(), static_cast<std::size_t>(walk.at), wantPrimary,
            platform::InputFile(), out);
  out.modified.reset();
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
