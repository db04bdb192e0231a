#pragma once

// POSIX file descriptors for the platform's own files: an owner that closes,
// and reads and writes that finish what they start.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace lumquist::platform::posix {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// Owns one file descriptor (or none, when negative) and closes it at the end.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Closes the descriptor held before, if any.
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now. False when close reported an error: data
  // written may be lost. The descriptor is released either way.
  bool close();

 private:
  int fd_;
};

// Reads exactly into.size() bytes from file offset `offset` on, leaving the
// descriptor's position alone. False on a read error or when the file ends
// first. Interrupted reads are resumed; a read that would block on a
// descriptor opened with O_NONBLOCK clears the flag and is made again.
bool readFullyAt(int fd, MutableBytes into, std::uint64_t offset);

// One read of up to into.size() bytes from file offset `offset` (made again
// when interrupted before any byte, and O_NONBLOCK handled as by
// readFullyAt): the count read, short of into.size() at the file's end;
// nullopt on a read error.
std::optional<std::size_t> readOnceAt(int fd, MutableBytes into, std::uint64_t offset);

// Writes all of `bytes`. 0, or the errno of the first failed write (a full
// disk, a file-size limit). Interrupted writes are resumed.
int writeFully(int fd, Bytes bytes);

// Writes every piece, in order, with as few writev calls as the system's
// limit on pieces per call allows. 0 or the errno of the first failure.
int writeFully(int fd, std::span<const Bytes> pieces);

}  // namespace lumquist::platform::posix
