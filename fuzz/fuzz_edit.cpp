// Fuzz target: the two editing operations on arbitrary bytes.
//
// Input layout: byte 0 chooses the operation.
//   even: updateImageDimensions. Bytes 1-8 are the width and height
//         (little-endian 32-bit); the rest is the APP1 segment, edited in a
//         heap copy of exactly its size. Then the Digita check and the record
//         decoder run over the result.
//   odd:  insertMarkerBlock over bytes in memory (the code the path version
//         uses). Bytes 1-2 are the block's length n (big-endian); the next n
//         bytes (or fewer, where the input ends) are the block; the rest is
//         the file's content.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <lumquist/container/jpeg_edit.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/imageinfo/image_info.h>

#include "fixtures/exact_copies.h"
#include "require.h"

using namespace lumquist;

namespace {

std::uint32_t le32(ByteView v, std::size_t at) { return load32(v, at, Endian::little); }

void updateDimensions(ByteView input) {
  if (input.size() < 8) return;
  const std::uint32_t width = le32(input, 0);
  const std::uint32_t height = le32(input, 4);
  const ByteView original = input.subspan(8);
  const std::size_t size = original.size();
  fixtures::ExactCopy edited(original);
  const MutableByteView segment = edited.mutableView();

  const ResultCode got = updateImageDimensions(segment, width, height);
  if (size == 0) require(got == ERR_APP1_MARKER_NULL, "an empty segment is refused");
  if (size >= 2 && (original[0] != 0xFF || original[1] != 0xE1)) {
    require(got == ERR_NOT_APP1_MARKER, "a segment that is no APP1 is refused");
  }
  if (got != RESULT_OK) {
    require(std::equal(original.begin(), original.end(), segment.data()), "a refused segment is unchanged");
    return;
  }
  // Nothing outside the segment's own extent (2 + its length field) is written.
  if (size >= 4) {
    const std::uint64_t extent = 2 + ((std::uint64_t{original[2]} << 8) | original[3]);
    if (extent < size) {
      require(std::equal(original.begin() + static_cast<std::ptrdiff_t>(extent), original.end(),
                         segment.data() + extent),
              "bytes behind the segment are unchanged");
    }
  }
  // The edited segment is read as any loaded one would be.
  (void)isDigitaImage(segment);
  ImageInfo info;
  (void)getImageInfo(segment, info);
}

void insertBlock(ByteView input) {
  if (input.size() < 2) return;
  const std::size_t wanted = (std::size_t{input[0]} << 8) | input[1];
  const ByteView rest = input.subspan(2);
  const std::size_t n = std::min(wanted, rest.size());
  const ByteView block = rest.first(n);
  const ByteView content = rest.subspan(n);

  InsertedMarkerBlock out;
  const ResultCode got = insertMarkerBlock(content, block, out);
  if (content.size() < 2) {
    require(got == ERR_BAD_READ, "content shorter than two bytes is refused");
    return;
  }
  require(got == RESULT_OK, "insertion succeeds on content of two bytes or more");
  require(out.start.size() == 2 && std::equal(out.start.begin(), out.start.end(), content.begin()),
          "the first two bytes come first");
  require(std::equal(out.block.begin(), out.block.end(), block.begin(), block.end()), "then the block");
  require(std::equal(out.rest.begin(), out.rest.end(), content.begin() + 2, content.end()),
          "then the old content from offset 2 on");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ByteView input(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    updateDimensions(input);
  } else {
    insertBlock(input);
  }
  return 0;
}
