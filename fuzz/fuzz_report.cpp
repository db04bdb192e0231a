// Fuzz target: the image-info report reader on arbitrary text, in both forms.
//
// readImageInfoBytes runs the form reader that readImageInfo runs on a file,
// over a stream on the bytes in memory. The record is heap-allocated on its
// own so that a write past any field's end is caught by AddressSanitizer.
// Whatever was read back must format again in either form.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imageinfo/image_info.h"
#include "imageinfo/report_reader.h"
#include "imageinfo/report_writer.h"

using namespace lumquist;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView report(data, size);
  for (const bool properties : {false, true}) {
    const auto record = std::make_unique<ImageInfo>();
    if (readImageInfoBytes(report, properties, *record) == RESULT_OK) {
      (void)formatImageInfo(*record, properties);
    }
  }
  return 0;
}
