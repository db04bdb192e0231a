#include "platform/memory_stream.h"

#include <stdio.h>

namespace lumquist::platform {

std::FILE* openMemoryStream(std::span<const std::uint8_t> bytes) {
  // fmemopen takes a non-const buffer; a stream opened for reading never writes it.
  static std::uint8_t empty = 0;
  void* data = bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
  return ::fmemopen(data, bytes.size(), "rb");
}

std::FILE* openFileStream(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace lumquist::platform
