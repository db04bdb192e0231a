#include <lumquist/container/primary_image.h>

// writePrimaryImage: publication, left out of a build without a file system.

#include <array>

#include <lumquist/container/jpeg_edit.h>

#include "container/publication.h"
#include "container/unread_primary_image.h"

namespace lumquist {

namespace {

constexpr std::array<std::uint8_t, 2> kStartOfImage = {0xFF, 0xD8};

// Whether the unread primary image may be read: the file is open and still
// has the size it had at load.
bool readable(const UnreadPrimaryImage& unread) { return unread.file.isOpen() && unread.file.sizeUnchanged(); }

}  // namespace

ResultCode writePrimaryImage(const MarkerBlockFile& file, const OutputTarget& target, OutputMode mode,
                             ByteView block) {
  ByteView image = file.primaryImage;
  if (image.empty() && file.unread) image = file.unread->image;
  if (!image.empty()) {
    if (block.empty()) return publishFile(target, std::span<const ByteView>(&image, 1), nullptr, mode);
    InsertedMarkerBlock inserted;
    if (const ResultCode rc = insertMarkerBlock(image, block, inserted); rc != RESULT_OK) return rc;
    const std::array<ByteView, 3> pieces = {inserted.start, inserted.block, inserted.rest};
    return publishFile(target, pieces, nullptr, mode);
  }
  if (!file.unread) return ERR_BAD_READ;
  UnreadPrimaryImage& unread = *file.unread;
  if (!readable(unread)) {
    unread.file.close();
    return ERR_BAD_READ;
  }
  // FF D8, the inserted block, the bytes read with the marker block, then
  // the rest of the file.
  const std::uint64_t from = unread.blockEnd + unread.head.size();
  const InputRange rest{unread.file, from, unread.file.size() - from};
  const std::array<ByteView, 3> pieces = {ByteView(kStartOfImage), block, unread.head};
  const ResultCode rc = publishFile(target, pieces, &rest, mode);
  if (rc == ERR_BAD_READ) unread.file.close();
  return rc;
}

}  // namespace lumquist
