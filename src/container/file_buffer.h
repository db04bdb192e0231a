#pragma once

// Buffers that files are read into.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumquist {

struct FileBuffer {
  std::unique_ptr<std::uint8_t[]> memory;
  std::uint8_t* base = nullptr;  // null when the memory could not be had
};

// Whether a buffer of `bytes` bytes (and the room allocateFileBuffer adds)
// can be asked for at all on this system.
bool fitsInMemory(std::uint64_t bytes);

// Room for `bytes` bytes at `base`, whose address is `phase` modulo the
// page size: the kernel copies a read from the page cache markedly slower
// into a buffer that starts a few bytes past a page boundary, which is
// where a fresh large allocation begins, so a file's byte k goes to an
// address that is k modulo the page size. Not initialised: it is about to be
// overwritten.
FileBuffer allocateFileBuffer(std::size_t bytes, std::uint64_t phase);

}  // namespace lumquist
