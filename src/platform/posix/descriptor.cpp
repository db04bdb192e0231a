#include "platform/posix/descriptor.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace lumquist::platform::posix {

namespace {

// IOV_MAX on Linux; POSIX guarantees at least 16.
constexpr std::size_t kMaxPiecesPerWrite = 1024;

// Inputs are opened with O_NONBLOCK, so that a FIFO cannot block the open.
// Reads of a regular file ignore the flag on Linux; should a file system
// honour it, the first EAGAIN clears it and the read waits after all.
bool readsAgainBlocking(int fd) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A write that wrote nothing and set no error cannot go on.
int writeError(ssize_t put) { return put == 0 ? EIO : errno; }

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool Descriptor::close() {
  const int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is gone even when close fails (EINTR included),
  // so it is never retried.
  return fd < 0 || ::close(fd) == 0;
}

bool readFullyAt(int fd, MutableBytes into, std::uint64_t offset) {
  while (!into.empty()) {
    const ssize_t got = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (got < 0 && (errno == EINTR || readsAgainBlocking(fd))) continue;
    if (got <= 0) return false;
    into = into.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

std::optional<std::size_t> readOnceAt(int fd, MutableBytes into, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR && !readsAgainBlocking(fd)) return std::nullopt;
  }
}

int writeFully(int fd, Bytes bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return writeError(put);
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return 0;
}

int writeFully(int fd, std::span<const Bytes> pieces) {
  // Empty pieces would only cost iovec slots.
  while (!pieces.empty() && pieces.front().empty()) pieces = pieces.subspan(1);
  if (pieces.empty()) return 0;
  if (pieces.size() == 1) return writeFully(fd, pieces.front());
  std::size_t done = 0;  // bytes of pieces.front() already written
  while (!pieces.empty()) {
    std::array<iovec, kMaxPiecesPerWrite> batch;
    std::size_t n = 0;
    for (std::size_t i = 0; i < pieces.size() && n < batch.size(); ++i) {
      const Bytes piece = i == 0 ? pieces[0].subspan(done) : pieces[i];
      if (piece.empty()) continue;
      // writev never writes through the pointer.
      batch[n++] = iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()};
    }
    if (n == 0) break;
    const ssize_t put = ::writev(fd, batch.data(), static_cast<int>(n));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return writeError(put);
    // Step over what went out: whole pieces, then part of the next one.
    auto left = static_cast<std::size_t>(put);
    while (!pieces.empty() && left >= pieces.front().size() - done) {
      left -= pieces.front().size() - done;
      done = 0;
      pieces = pieces.subspan(1);
    }
    done += left;
  }
  return 0;
}

}  // namespace lumquist::platform::posix
