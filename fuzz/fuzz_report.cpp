// Fuzz target: the image-info report reader on arbitrary text, in both forms.
//
// The form readers take an open stream; the input is handed to them through
// fmemopen, so this runs the same code that readImageInfo runs on a file.
// The record is heap-allocated on its own so that a write past any field's
// end is caught by AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imageinfo/image_info.h"
#include "imageinfo/report_reader.h"
#include "imageinfo/report_writer.h"

using namespace lumquist;

namespace {

using FormReader = ResultCode (*)(ImageInfo*, std::FILE*);

void readWith(FormReader reader, std::vector<char>& text, bool properties) {
  if (text.empty()) return;  // fmemopen refuses an empty buffer
  std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
  if (stream == nullptr) return;
  const auto record = std::make_unique<ImageInfo>();
  const ResultCode got = reader(record.get(), stream);
  std::fclose(stream);
  if (got == RESULT_OK) {
    // Whatever was read back can be written again in either form.
    (void)formatImageInfo(*record, properties);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> text(size);
  if (size != 0) std::memcpy(text.data(), data, size);
  readWith(&readImageInfoText, text, false);
  readWith(&readImageInfoProperties, text, true);
  return 0;
}
