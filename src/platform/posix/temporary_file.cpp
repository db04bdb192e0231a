#include "platform/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "platform/posix/descriptor.h"
#include "platform/posix/temporary_registry.h"

namespace lumquist::platform {

namespace {

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// Errors of linkat and link that say the file cannot be linked this way
// here, rather than that the name cannot be taken.
bool cannotLinkThisWay(int error) {
  return error == ENOENT || error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::uint32_t processTag() {
  std::uint32_t tag = 0;
  if (::getrandom(&tag, sizeof tag, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof tag)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tag = static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(now.tv_sec);
  }
  return tag;
}

// A hidden name in `folder` that no other temporary of this process uses at
// the same time, and another process only by a slim chance: the process id,
// a tag drawn once per process and a counter. Short, whatever the output is
// called.
std::string hiddenName(const std::string& folder) {
  static const std::uint32_t tag = processTag();
  static std::atomic<unsigned long long> counter{0};
  char name[80];
  std::snprintf(name, sizeof name, "%s.lumquist-%ld-%08x-%llu", folder == "/" ? "" : "/",
                static_cast<long>(::getpid()), tag, counter.fetch_add(1, std::memory_order_relaxed));
  return folder + name;
}

// Set once linkat with AT_EMPTY_PATH was refused and /proc/self/fd worked:
// older kernels allow AT_EMPTY_PATH only with CAP_DAC_READ_SEARCH.
std::atomic<bool> emptyPathRefused{false};

// Gives the unnamed file `fd` (made with O_TMPFILE) the name `path`; fails
// with EEXIST when something is there.
bool linkUnnamed(int fd, const char* path) {
  const bool tryEmptyPath = !emptyPathRefused.load(std::memory_order_relaxed);
  if (tryEmptyPath) {
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
  }
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) return false;
  if (tryEmptyPath) emptyPathRefused.store(true, std::memory_order_relaxed);
  return true;
}

// A full quota is a full disk to the caller.
int spaceError(int error) { return error == EDQUOT ? ENOSPC : error; }

// The bounded piece a copy goes through where the kernel cannot copy.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

}  // namespace

// A hidden name, registered before the file exists and removed with it unless
// it was renamed away.
struct HiddenName {
  std::string path;
  std::optional<posix::TemporaryFileEntry> entry;  // released after the unlink
  bool exists = false;
};

namespace {

// Makes a hidden file exist through `make` (an exclusive create or a link),
// with a fresh name for as long as `make` finds its name taken. 0, or make's
// errno; ECANCELED when the process is ending on a signal.
template <class Make>
int makeHidden(HiddenName& hidden, const std::string& folder, Make make) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    hidden.entry.reset();
    hidden.path = hiddenName(folder);
    hidden.entry.emplace(hidden.path);
    if (!hidden.entry->mayCreate()) return ECANCELED;
    const bool made = make(hidden.path.c_str());
    const int error = errno;
    hidden.exists = made;
    hidden.entry->settled();
    if (made) return 0;
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int createNamed(HiddenName& hidden, const std::string& folder, int& fd) {
  return makeHidden(hidden, folder, [&fd](const char* name) {
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0;
  });
}

// Copies `length` bytes of `from` from `offset` on to the end of `to`.
CopyOutcome copyBytes(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t& copied) {
  // In the kernel first: no copy through this process's memory.
  while (length > 0) {
    auto in = static_cast<off_t>(offset);
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 30));
    const ssize_t n = ::copy_file_range(from, &in, to, nullptr, chunk, 0);
    if (n > 0) {
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::uint64_t>(n);
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return {EIO, true};
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return {errno, false};
    break;  // not between these files: through a buffer
  }
  if (length == 0) return {};
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyPiece]);
  if (!buffer) return {ENOMEM, false};
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyPiece));
    const std::optional<std::size_t> got = posix::readOnceAt(from, posix::MutableBytes(buffer.get(), want), offset);
    if (!got) return {errno, true};
    if (*got == 0) return {EIO, true};
    if (const int error = posix::writeFully(to, posix::Bytes(buffer.get(), *got)); error != 0) return {error, false};
    offset += *got;
    length -= *got;
    copied += *got;
  }
  return {};
}

}  // namespace

TemporaryFile::TemporaryFile() = default;

TemporaryFile::~TemporaryFile() {
  if (handle_ >= 0) ::close(fdOf(handle_));
  if (hidden_ && hidden_->exists) ::unlink(hidden_->path.c_str());
}

int TemporaryFile::create(const std::string& folder, int permissions) {
  folder_ = folder;
  permissions_ = permissions;
  // Readable too: where it cannot be linked after all, its bytes are copied
  // to a named one.
  posix::Descriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  // Any failure falls back on a named temporary: where O_TMPFILE is missing
  // that works, and where the folder is the trouble it fails the same way.
  if (!file.isOpen()) {
    hidden_ = std::make_unique<HiddenName>();
    int fd = -1;
    if (const int error = createNamed(*hidden_, folder, fd); error != 0) return error;
    file = posix::Descriptor(fd);
  }
  if (permissions >= 0 && ::fchmod(file.fd(), static_cast<mode_t>(permissions)) != 0) return errno;
  handle_ = file.release();
  return 0;
}

int TemporaryFile::write(std::span<const Bytes> pieces) {
  if (handle_ < 0) return EBADF;
  if (const int error = posix::writeFully(fdOf(handle_), pieces); error != 0) return spaceError(error);
  for (const Bytes piece : pieces) written_ += piece.size();
  return 0;
}

CopyOutcome TemporaryFile::copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t length) {
  if (handle_ < 0 || !input.isOpen()) return {EBADF, handle_ >= 0};
  CopyOutcome copied = copyBytes(static_cast<int>(input.handle()), offset, length, fdOf(handle_), written_);
  copied.error = spaceError(copied.error);
  return copied;
}

namespace {

int setFileTimes(int fd, FileClock time) {
  const timespec both[2] = {{static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)},
                            {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
  return ::futimens(fd, both) == 0 ? 0 : errno;
}

}  // namespace

int TemporaryFile::setTimes(FileClock time) {
  if (handle_ < 0) return EBADF;
  if (time.nanoseconds > 999999999) return EINVAL;
  times_ = time;
  return setFileTimes(fdOf(handle_), time);
}

int TemporaryFile::sync() {
  if (handle_ < 0) return EBADF;
  synced_ = true;
  return ::fsync(fdOf(handle_)) == 0 ? 0 : spaceError(errno);
}

int TemporaryFile::convertToNamed() {
  // The unnamed file cannot be linked on this system: its bytes go to a
  // hidden one, as if O_TMPFILE were missing.
  hidden_ = std::make_unique<HiddenName>();
  int fd = -1;
  if (const int error = createNamed(*hidden_, folder_, fd); error != 0) return error;
  posix::Descriptor named(fd);
  posix::Descriptor unnamed(fdOf(std::exchange(handle_, -1)));
  if (permissions_ >= 0 && ::fchmod(named.fd(), static_cast<mode_t>(permissions_)) != 0) return errno;
  std::uint64_t copied = 0;
  if (const CopyOutcome copy = copyBytes(unnamed.fd(), 0, written_, named.fd(), copied); copy.error != 0) {
    return copy.error;
  }
  // The copy's writes gave it the time of now.
  if (times_) {
    if (const int error = setFileTimes(named.fd(), *times_); error != 0) return error;
  }
  if (synced_ && ::fsync(named.fd()) != 0) return errno;
  handle_ = named.release();
  return 0;
}

int TemporaryFile::publish(const std::string& path, bool replace) { return spaceError(publishAs(path, replace)); }

int TemporaryFile::publishAs(const std::string& path, bool replace) {
  if (handle_ < 0 && !hidden_) return EBADF;
  if (!hidden_) {
    const int fd = fdOf(handle_);
    // With nothing at the path, the file takes its name in one call, with
    // -w as without. Only an existing one is replaced, through a hidden
    // name: rename cannot take an unnamed file.
    if (linkUnnamed(fd, path.c_str())) {
      handle_ = -1;
      if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return EIO;
      }
      return 0;
    }
    const int linkError = errno;
    if (!replace) {
      if (linkError == EEXIST || !cannotLinkThisWay(linkError)) return linkError;
      if (const int error = convertToNamed(); error != 0) return error;
    } else {
      if (linkError != EEXIST && !cannotLinkThisWay(linkError)) return linkError;
      hidden_ = std::make_unique<HiddenName>();
      const int error = makeHidden(*hidden_, folder_, [fd](const char* name) { return linkUnnamed(fd, name); });
      if (error != 0) return error;
    }
  }
  if (handle_ >= 0) {
    const int fd = fdOf(std::exchange(handle_, -1));
    if (::close(fd) != 0) return EIO;
  }
  HiddenName& hidden = *hidden_;
  if (replace) {
    if (::rename(hidden.path.c_str(), path.c_str()) != 0) return errno;
    hidden.exists = false;
    return 0;
  }
  if (::renameat2(AT_FDCWD, hidden.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    hidden.exists = false;
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No RENAME_NOREPLACE here: a hard link fails on an existing name just the
  // same; the hidden name is removed with the temporary.
  if (::link(hidden.path.c_str(), path.c_str()) == 0) return 0;
  if (errno == EEXIST || !cannotLinkThisWay(errno)) return errno;
  // Neither (a file system without hard links or the flag): test, then
  // rename, as close to exclusive as such a file system allows.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return EEXIST;
  if (::rename(hidden.path.c_str(), path.c_str()) != 0) return errno;
  hidden.exists = false;
  return 0;
}

int syncFolder(const std::string& folder) {
  posix::Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.isOpen()) return errno;
  // A file system with nothing to sync for a folder answers EINVAL.
  if (::fsync(dir.fd()) != 0 && errno != EINVAL) return errno;
  return dir.close() ? 0 : EIO;
}

void removeTemporaryFiles() { posix::removeRegisteredFiles(); }

}  // namespace lumquist::platform
