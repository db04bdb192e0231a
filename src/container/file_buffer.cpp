#include "container/file_buffer.h"

#include <limits>
#include <new>

namespace lumquist {

namespace {

constexpr std::size_t kReadAlignment = 4096;

}  // namespace

bool fitsInMemory(std::uint64_t bytes) {
  return bytes <= std::numeric_limits<std::size_t>::max() - 2 * kReadAlignment;
}

FileBuffer allocateFileBuffer(std::size_t bytes, std::uint64_t phase) {
  FileBuffer buffer;
  buffer.memory.reset(new (std::nothrow) std::uint8_t[bytes + kReadAlignment]);
  if (!buffer.memory) return buffer;
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.memory.get());
  const auto pad = static_cast<std::size_t>((phase + kReadAlignment - address % kReadAlignment) % kReadAlignment);
  buffer.base = buffer.memory.get() + pad;
  return buffer;
}

}  // namespace lumquist
