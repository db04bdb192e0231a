#pragma once

// Thin helpers over POSIX file descriptors for the readers and writers of
// whole files.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include <lumquist/container/bytes.h>

namespace lumquist {

// Owns one file descriptor (or none, when negative) and closes it at the end.
class PosixFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  PosixFile(PosixFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Closes the descriptor held before, if any.
  PosixFile& operator=(PosixFile&& other) noexcept;
  ~PosixFile();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Closes the descriptor now. False when close reported an error: data
  // written may be lost. The descriptor is released either way.
  bool close();

 private:
  int fd_;
};

// Reads exactly into.size() bytes. False on a read error or when the file
// ends first. Interrupted reads are resumed; a read that would block on a
// descriptor opened with O_NONBLOCK clears the flag and is made again.
bool readFully(int fd, MutableByteView into);

// Writes all of `bytes`. False on the first write error (a full disk, a
// file-size limit). Interrupted writes are resumed.
bool writeFully(int fd, ByteView bytes);

// Writes every piece, in order, with as few writev calls as the system's
// limit on pieces per call allows. False on the first write error.
bool writeFully(int fd, std::span<const ByteView> pieces);

// Reads exactly into.size() bytes from file offset `offset` on, leaving the
// descriptor's position alone. False on a read error or when the file ends
// first. Interrupted reads are resumed, and O_NONBLOCK is handled as by
// readFully.
bool readFullyAt(int fd, MutableByteView into, std::uint64_t offset);

// One read of up to into.size() bytes from file offset `offset` (made again
// when interrupted before any byte, and O_NONBLOCK handled as by readFully):
// the count read, short of into.size() at the file's end; nullopt on a read
// error.
std::optional<std::size_t> readOnceAt(int fd, MutableByteView into, std::uint64_t offset);

}  // namespace lumquist
