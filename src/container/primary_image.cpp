#include <lumquist/container/primary_image.h>

#include <array>
#include <cstring>
#include <optional>

#include <lumquist/container/jpeg_edit.h>

#include "container/file_buffer.h"
#include "container/unread_primary_image.h"

namespace lumquist {

namespace {

constexpr std::array<std::uint8_t, 2> kStartOfImage = {0xFF, 0xD8};

// Reads the rest of the file into a buffer of its own; the file is closed
// whatever happens, so that a failed read is not tried again.
ResultCode readRest(UnreadPrimaryImage& unread, std::uint64_t length) {
  platform::InputFile file = std::move(unread.file);
  if (!file.isOpen() || !file.sizeUnchanged()) return ERR_BAD_READ;
  if (!fitsInMemory(length)) return ERR_INTERNAL;
  const auto size = static_cast<std::size_t>(length);
  const std::size_t held = unread.head.size();
  // The file's byte blockEnd goes to base + 2, behind FF D8.
  FileBuffer rest = allocateFileBuffer(size, unread.blockEnd - 2);
  if (!rest.base) return ERR_INTERNAL;
  std::memcpy(rest.base, kStartOfImage.data(), kStartOfImage.size());
  std::memcpy(rest.base + 2, unread.head.data(), held);
  if (!file.readAt(MutableByteView(rest.base + 2 + held, size - 2 - held), unread.blockEnd + held)) {
    return ERR_BAD_READ;
  }
  unread.storage = std::move(rest.memory);
  unread.image = ByteView(rest.base, size);
  return RESULT_OK;
}

}  // namespace

ResultCode getPrimaryImage(const MarkerBlockFile& file, ByteView& image) {
  image = {};
  if (!file.primaryImage.empty()) {
    image = file.primaryImage;
    return RESULT_OK;
  }
  if (!file.unread) return ERR_BAD_READ;
  UnreadPrimaryImage& unread = *file.unread;
  if (unread.image.empty()) {
    if (const ResultCode rc = readRest(unread, file.primaryImageLength); rc != RESULT_OK) return rc;
  }
  image = unread.image;
  return RESULT_OK;
}

ResultCode primaryImageEndsWithEoi(const MarkerBlockFile& file, bool& endsWithEoi) {
  ByteView image = file.primaryImage;
  if (image.empty() && file.unread) image = file.unread->image;
  if (!image.empty()) {
    // At least FF D8 and the marker that ended the block: four bytes.
    const std::size_t n = image.size();
    endsWithEoi = image[n - 2] == 0xFF && image[n - 1] == 0xD9;
    return RESULT_OK;
  }
  if (!file.unread || !file.unread->file.isOpen()) return ERR_BAD_READ;
  const platform::InputFile& input = file.unread->file;
  // The primary image holds at least the marker that ended the block, so its
  // last two bytes are the file's. Asked for one byte more, a file that still
  // ends where it ended at load returns exactly those two, and a grown one
  // three: one read instead of an fstat and a read, once a file for a
  // listing. Fewer than two (truncated, or a short read) is settled by the
  // size itself.
  std::array<std::uint8_t, 3> tail{};
  const std::optional<std::size_t> got = input.readSomeAt(tail, input.size() - 2);
  if (!got || *got > 2) return ERR_BAD_READ;
  if (*got < 2 && (!input.sizeUnchanged() || !input.readAt(MutableByteView(tail).first(2), input.size() - 2))) {
    return ERR_BAD_READ;
  }
  endsWithEoi = tail[0] == 0xFF && tail[1] == 0xD9;
  return RESULT_OK;
}

}  // namespace lumquist
