#pragma once

// Reading the primary image of a file after its marker block: the state that
// readMarkerBlock leaves open when it did not read the whole file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <lumquist/container/bytes.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/result_code.h>

#include "container/posix_file.h"

namespace lumquist {

// The first read of a file that is not read whole: enough for the marker
// block of a camera's file (about 32 KB) in one read.
inline constexpr std::size_t kHeadReadSize = 64 * 1024;

// What is left of a file whose primary image was not read at load: the file,
// kept open, and what is needed to read the rest on demand.
struct UnreadPrimaryImage {
  PosixFile file{-1};          // closed when nothing can be read any more
  std::uint64_t fileSize = 0;  // at load
  std::uint64_t blockEnd = 0;  // file offset of the first marker outside FF E0..FF EF
  // The bytes of the file from `blockEnd` on that were read with the marker
  // block; they lie in the block's storage.
  ByteView head;
};

// Reads the rest of the file into a buffer of its own and hands out the whole
// primary image (FF D8 and the file from the block end on) in `image`. The
// file is closed whatever happens. ERR_BAD_READ when the file is no longer
// open (an earlier attempt failed), when its size differs from the size at
// load, or when the read comes up short; ERR_INTERNAL when the buffer cannot
// be allocated. `storage` and `image` are written only on success.
ResultCode readPrimaryImage(UnreadPrimaryImage& unread, std::unique_ptr<std::uint8_t[]>& storage, ByteView& image);

// Whether the unread primary image ends with the end-of-image marker FF D9,
// from the file's last two bytes. ERR_BAD_READ as readPrimaryImage gives it
// for a closed file, a changed size or a short read.
ResultCode unreadEndsWithEoi(const UnreadPrimaryImage& unread, bool& endsWithEoi);

}  // namespace lumquist
