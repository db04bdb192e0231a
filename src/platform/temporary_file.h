#pragma once

// Publishing a file: its bytes go to a temporary file in the folder it
// belongs in, which takes its name only once it is whole. A process killed
// at any moment leaves the name absent or naming the whole file.
//
// The temporary has no name where the system allows (O_TMPFILE on Linux);
// otherwise it has a hidden one, ".lumquist-PID-TAG-N", that is known to
// removeTemporaryFiles for as long as it exists (on Windows it is marked for
// deletion, and goes with its handle, until it takes its name). Errors are
// errno values; a full quota is given as ENOSPC, a full disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/input_file.h"

namespace lumquist::platform {

using Bytes = std::span<const std::uint8_t>;

// How many hidden temporaries removeTemporaryFiles knows of at the same
// time; one made beyond it goes unregistered. A program whose threads each
// hold at most one temporary at a time stays within it with this many threads.
inline constexpr std::size_t kMaxTemporariesAtOnce = 256;

// How copyFrom ended.
struct CopyOutcome {
  int error = 0;         // 0, or the errno of the failed read or write
  bool reading = false;  // the read failed, or the input ended first (error EIO)
};

struct HiddenName;

class TemporaryFile {
 public:
  TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Removes the file unless it was published.
  ~TemporaryFile();

  // Makes the temporary in `folder` with permission bits `permissions`
  // (-1: 0666 less the umask). Returns 0, or the error: the folder's
  // (ENOENT, ENOTDIR, EACCES, ...), or ECANCELED once removeTemporaryFiles
  // has begun (the process is ending and no file may be made).
  int create(const std::string& folder, int permissions = -1);

  // Appends every piece, in order, with as few system calls as the system's
  // limits allow. 0, or the error of the failed write (ENOSPC, EFBIG, ...).
  int write(std::span<const Bytes> pieces);
  // Appends `length` bytes of `input` from `offset` on, in bounded pieces
  // (within the kernel where it can).
  CopyOutcome copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t length);
  // Sets the file's modification and access times to `time`, once its
  // bytes are written (a write after it would move them again), so that it
  // takes its name with them. 0 or the error (EINVAL: a time the system
  // cannot hold).
  int setTimes(FileClock time);
  // Flushes the file's bytes to the disk. 0 or the error.
  int sync();

  // Gives the file the name `name` in its folder (`path` is folder and name
  // joined). Without `replace`, fails with EEXIST when anything at all is
  // there, a dangling symbolic link included; with it, takes the place of
  // whatever is there but a folder (a link is replaced, never followed).
  // Returns 0 once the name is the file's, or the error; after EEXIST it may
  // be called again with `replace`. Once published, the temporary is done.
  int publish(const std::string& path, bool replace);

 private:
  int convertToNamed();
  int publishAs(const std::string& path, bool replace);

  std::intptr_t handle_ = -1;
  std::string folder_;
  int permissions_ = -1;
  std::uint64_t written_ = 0;
  bool synced_ = false;
  std::optional<FileClock> times_;  // set by setTimes, for a copy made afterwards
  std::unique_ptr<HiddenName> hidden_;  // none while the file has no name
};

// Flushes the folder's entries to the disk (after a publication). 0 or the error.
int syncFolder(const std::string& folder);

// Removes every hidden temporary that exists at this moment, for a signal
// handler that then ends the process. Async-signal-safe; waits up to five
// seconds for temporaries other threads are making, so that none appears
// after it. No temporary can be made afterwards.
void removeTemporaryFiles();

}  // namespace lumquist::platform
