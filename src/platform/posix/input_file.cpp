#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.h"

namespace lumquist::platform {

namespace {

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// The status of the regular file open at `fd`.
std::optional<struct stat> regularFileStatus(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return st;
}

std::optional<std::uint64_t> regularFileSize(int fd) {
  const auto st = regularFileStatus(fd);
  if (!st) return std::nullopt;
  return static_cast<std::uint64_t>(st->st_size);
}

}  // namespace

void InputFile::close() {
  if (handle_ >= 0) ::close(fdOf(handle_));
  handle_ = -1;
  size_ = 0;
  modified_ = {};
}

int InputFile::open(const std::string& path) {
  close();
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; a regular
  // file reads as if it were not set (the reads clear it if it counts).
  posix::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.isOpen()) return errno;
  const auto st = regularFileStatus(file.fd());
  if (!st) return EINVAL;
  handle_ = file.release();
  size_ = static_cast<std::uint64_t>(st->st_size);
  modified_ = {static_cast<std::int64_t>(st->st_mtim.tv_sec), static_cast<std::uint32_t>(st->st_mtim.tv_nsec)};
  return 0;
}

bool InputFile::sizeUnchanged() const { return isOpen() && regularFileSize(fdOf(handle_)) == size_; }

bool InputFile::readAt(std::span<std::uint8_t> into, std::uint64_t offset) const {
  return isOpen() && posix::readFullyAt(fdOf(handle_), into, offset);
}

std::optional<std::size_t> InputFile::readSomeAt(std::span<std::uint8_t> into, std::uint64_t offset) const {
  if (!isOpen()) return std::nullopt;
  return posix::readOnceAt(fdOf(handle_), into, offset);
}

}  // namespace lumquist::platform
