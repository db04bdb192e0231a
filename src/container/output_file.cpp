#include <lumquist/container/output_file.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "container/posix_file.h"
#include "container/temporary_files.h"

namespace lumquist {

namespace {

// The folder that holds `path`: a temporary must live there to be renamed or
// linked onto the path.
std::string folderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return path.substr(0, cut == 0 ? 1 : cut);
}

// Taking a name failed with `error`: a full disk is a failed write, anything
// else (a directory at the path, no permission) a file that cannot be made.
ResultCode nameFailure(int error) {
  return error == ENOSPC || error == EDQUOT || error == EIO ? ERR_BAD_WRITE : ERR_CANT_OPEN;
}

// Errors of linkat and link that say the file cannot be linked this way here,
// rather than that the name cannot be taken.
bool cannotLinkThisWay(int error) {
  return error == ENOENT || error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool syncFolder(const std::string& folder) {
  PosixFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.isOpen()) return false;
  // A file system with nothing to sync for a folder answers EINVAL.
  if (::fsync(dir.fd()) != 0 && errno != EINVAL) return false;
  return dir.close();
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

// A hidden name in `folder` that no other save of this process uses at the
// same time, and another process only by a slim chance: the process id, a tag
// drawn once per process and a counter. Short, whatever the output is called.
std::string hiddenName(const std::string& folder) {
  static const std::uint32_t tag = processTag();
  static std::atomic<unsigned long long> counter{0};
  char name[80];
  std::snprintf(name, sizeof name, "%s.lumquist-%ld-%08x-%llu", folder == "/" ? "" : "/",
                static_cast<long>(::getpid()), tag, counter.fetch_add(1, std::memory_order_relaxed));
  return folder + name;
}

// A hidden name in the output's folder, registered before the file exists and
// removed with it unless it was renamed away.
class HiddenFile {
 public:
  explicit HiddenFile(const std::string& folder) : path_(hiddenName(folder)), entry_(path_) {}
  ~HiddenFile() {
    if (exists_) ::unlink(path_.c_str());
  }
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;

  const char* path() const { return path_.c_str(); }
  // False when the process is ending on a signal: no file may be made.
  bool mayCreate() const { return entry_.mayCreate(); }
  // The attempt to make the file is over; `made` says whether it exists.
  void settled(bool made) {
    exists_ = made;
    entry_.settled();
  }
  void renamedAway() { exists_ = false; }

 private:
  std::string path_;
  TemporaryFileEntry entry_;  // released after the destructor's unlink
  bool exists_ = false;
};

// Makes a hidden file exist through `make` (an exclusive create or a link),
// with a fresh name for as long as `make` finds its name taken. False, with
// make's errno, when it fails otherwise.
template <class Make>
bool makeHidden(std::optional<HiddenFile>& hidden, const std::string& folder, Make make) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    hidden.emplace(folder);
    if (!hidden->mayCreate()) {
      errno = ECANCELED;
      return false;
    }
    const bool made = make(hidden->path());
    const int error = errno;
    hidden->settled(made);
    if (made) return true;
    if (error != EEXIST) {
      errno = error;
      return false;
    }
  }
  return false;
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

// Publishes the file made with O_TMPFILE. nullopt when it cannot be linked
// on this system at all: the caller writes a named temporary instead.
std::optional<ResultCode> publishUnnamed(PosixFile& file, std::span<const ByteView> bytes, const std::string& path,
                                         const std::string& folder, OutputMode mode) {
  // Until it has a name the file needs no removal: it goes with its descriptor.
  if (!writeFully(file.fd(), bytes) || (mode.sync && ::fsync(file.fd()) != 0)) return ERR_BAD_WRITE;
  // With nothing at the path, replacing is linking (and saves a rename).
  if (linkUnnamed(file.fd(), path.c_str())) {
    if (!file.close()) {
      ::unlink(path.c_str());
      return ERR_BAD_WRITE;
    }
  } else if (errno != EEXIST) {
    if (cannotLinkThisWay(errno)) return std::nullopt;
    return nameFailure(errno);
  } else if (mode.create == CreateMode::exclusive) {
    return RESULT_OUTPUT_EXISTS;
  } else if (mode.mayReplace && !mode.mayReplace(path, mode.replaceContext)) {
    return ERR_OUTPUT_REFUSED;
  } else {
    // rename cannot take an unnamed file: it gets a hidden name first.
    std::optional<HiddenFile> hidden;
    if (!makeHidden(hidden, folder, [&file](const char* name) { return linkUnnamed(file.fd(), name); })) {
      return errno == EEXIST ? ERR_CANT_OPEN : nameFailure(errno);
    }
    if (!file.close()) return ERR_BAD_WRITE;
    if (::rename(hidden->path(), path.c_str()) != 0) return nameFailure(errno);
    hidden->renamedAway();
  }
  if (mode.sync && !syncFolder(folder)) return ERR_BAD_WRITE;
  return RESULT_OK;
}

// Gives the finished hidden file the name `path` unless something is there.
ResultCode publishNamedExclusively(HiddenFile& hidden, const std::string& path) {
  if (::renameat2(AT_FDCWD, hidden.path(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    hidden.renamedAway();
    return RESULT_OK;
  }
  if (errno == EEXIST) return RESULT_OUTPUT_EXISTS;
  if (errno != EINVAL && errno != ENOSYS) return nameFailure(errno);
  // No RENAME_NOREPLACE here: a hard link fails on an existing name just the
  // same; the hidden name goes with the HiddenFile.
  if (::link(hidden.path(), path.c_str()) == 0) return RESULT_OK;
  if (errno == EEXIST) return RESULT_OUTPUT_EXISTS;
  if (!cannotLinkThisWay(errno)) return nameFailure(errno);
  // Neither (a file system without hard links or the flag): test, then
  // rename, as close to exclusive as such a file system allows.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return RESULT_OUTPUT_EXISTS;
  if (::rename(hidden.path(), path.c_str()) != 0) return nameFailure(errno);
  hidden.renamedAway();
  return RESULT_OK;
}

ResultCode publishNamed(std::span<const ByteView> bytes, const std::string& path, const std::string& folder, OutputMode mode) {
  std::optional<HiddenFile> hidden;
  int fd = -1;
  const auto create = [&fd](const char* name) {
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0;
  };
  if (!makeHidden(hidden, folder, create)) return ERR_CANT_OPEN;
  PosixFile file(fd);
  const bool written = writeFully(file.fd(), bytes) && (!mode.sync || ::fsync(file.fd()) == 0);
  if (!file.close() || !written) return ERR_BAD_WRITE;
  struct stat existing {};
  if (mode.create == CreateMode::exclusive) {
    if (const ResultCode rc = publishNamedExclusively(*hidden, path); rc != RESULT_OK) return rc;
  } else if (mode.mayReplace && ::lstat(path.c_str(), &existing) == 0 &&
             !mode.mayReplace(path, mode.replaceContext)) {
    return ERR_OUTPUT_REFUSED;
  } else if (::rename(hidden->path(), path.c_str()) != 0) {
    return nameFailure(errno);
  } else {
    hidden->renamedAway();
  }
  if (mode.sync && !syncFolder(folder)) return ERR_BAD_WRITE;
  return RESULT_OK;
}

}  // namespace

ResultCode writeOutputFile(const std::string& path, ByteView bytes, OutputMode mode) {
  return writeOutputFile(path, std::span<const ByteView>(&bytes, 1), mode);
}

ResultCode writeOutputFile(const std::string& path, std::span<const ByteView> bytes, OutputMode mode) {
  const std::string folder = folderOf(path);
  PosixFile unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  // Any failure falls back on a named temporary: where O_TMPFILE is missing
  // that works, and where the folder is the trouble it fails the same way.
  if (unnamed.isOpen()) {
    if (const std::optional<ResultCode> rc = publishUnnamed(unnamed, bytes, path, folder, mode)) return *rc;
  }
  return publishNamed(bytes, path, folder, mode);
}

}  // namespace lumquist
