#include "platform/memory_stream.h"

namespace lumquist::platform {

std::FILE* openMemoryStream(std::span<const std::uint8_t> bytes) {
  // No stream over memory in the C runtime here: a temporary file, gone once closed.
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return nullptr;
  if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
      std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace lumquist::platform
