#pragma once

// What readMarkerBlock leaves open of a file whose primary image it did not
// read, for <lumquist/container/primary_image.h>.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <lumquist/container/bytes.h>

#include "platform/input_file.h"

namespace lumquist {

// The first read of a file that is not read whole: enough for the marker
// block of a camera's file (about 32 KB) in one read.
inline constexpr std::size_t kHeadReadSize = 64 * 1024;

struct UnreadPrimaryImage {
  platform::InputFile file;    // closed when nothing can be read any more
  std::uint64_t blockEnd = 0;  // file offset of the first marker outside FF E0..FF EF
  // The bytes of the file from `blockEnd` on that were read with the marker
  // block; they lie in the block's storage.
  ByteView head;
  // The primary image once getPrimaryImage has read it.
  std::unique_ptr<std::uint8_t[]> storage;
  ByteView image;
};

}  // namespace lumquist
