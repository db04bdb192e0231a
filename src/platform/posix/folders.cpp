#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/posix/descriptor.h"

namespace lumquist::platform {

namespace {

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::folder;
  if (S_ISLNK(mode)) return FileType::link;
  return FileType::other;
}

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileStatus statusFrom(const struct stat& status) {
  return FileStatus{typeOf(status.st_mode), identityOf(status),
                    status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0,
                    static_cast<std::uint32_t>(status.st_mode & 07777)};
}

DIR* dirOf(void* stream) { return static_cast<DIR*>(stream); }

}  // namespace

int statusOf(const std::string& path, bool followLinks, FileStatus& out) {
  struct stat status {};
  if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) return errno;
  out = statusFrom(status);
  return 0;
}

int makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::optional<std::string> resolvedPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool mayWrite(const std::string& path) {
  return posix::Descriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)).isOpen();
}

FolderHandle::~FolderHandle() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int FolderHandle::open(const std::string& path) {
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  handle_ = fd;
  return 0;
}

int FolderHandle::statusOf(const std::string& name, bool followLinks, FileStatus& out) const {
  if (handle_ < 0) return EBADF;
  struct stat status {};
  if (::fstatat(static_cast<int>(handle_), name.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  out = statusFrom(status);
  return 0;
}

FolderReader::~FolderReader() {
  if (stream_ != nullptr) ::closedir(dirOf(stream_));
}

int FolderReader::open(const std::string& path) {
  if (stream_ != nullptr) ::closedir(dirOf(stream_));
  stream_ = ::opendir(path.c_str());
  if (stream_ == nullptr) return errno;
  struct stat status {};
  if (::fstat(::dirfd(dirOf(stream_)), &status) != 0) return errno;
  identity_ = identityOf(status);
  return 0;
}

bool FolderReader::next(FolderEntry& out, int& error) {
  error = 0;
  if (stream_ == nullptr) {
    error = EBADF;
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dirOf(stream_));
    if (entry == nullptr) {
      error = errno;
      return false;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    out.name = name;
    switch (entry->d_type) {
      case DT_REG: out.type = FileType::regular; break;
      case DT_DIR: out.type = FileType::folder; break;
      case DT_LNK: out.type = FileType::link; break;
      case DT_UNKNOWN: out.type = std::nullopt; break;
      default: out.type = FileType::other; break;
    }
    return true;
  }
}

int FolderReader::statusOf(const std::string& name, bool followLinks, FileStatus& out) const {
  if (stream_ == nullptr) return EBADF;
  struct stat status {};
  if (::fstatat(::dirfd(dirOf(stream_)), name.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  out = statusFrom(status);
  return 0;
}

}  // namespace lumquist::platform
