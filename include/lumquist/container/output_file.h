#pragma once

// Writing an output file: the last step of every save operation.
//
// An output is published, never written in place: its bytes go in full to a
// temporary file in the output's folder, which only then appears under the
// output's name. A process killed at any moment therefore leaves the output
// either absent or whole (and, where the temporary had a name, at most a
// hidden ".lumquist-*" file beside it), and whatever was at the path before
// a failed save is still there, untouched.
//
// The temporary is an unnamed O_TMPFILE where the folder's file system has
// them, published with linkat; otherwise a hidden name in the folder,
// registered for the time it exists so that removeTemporaryFiles can find it.

#include <span>
#include <string>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

enum class CreateMode {
  // Publish over whatever non-directory is at the path: a file, a symbolic
  // link (the link itself is replaced, never followed), a FIFO.
  replace,
  // Publish only if nothing at all exists at the path (not even a dangling
  // link); something that appears there meanwhile wins.
  exclusive,
};

// Asked by a save in replace mode that finds something at its path, once its
// bytes are written and just before it takes that entry's place; `context`
// is OutputMode::replaceContext. False keeps the entry.
using ReplaceCheck = bool (*)(const std::string& path, const void* context);

// How an output is written. Converts from a CreateMode, so every save
// operation that takes one takes a CreateMode too.
struct OutputMode {
  CreateMode create = CreateMode::replace;
  // fsync the file before it is published and its folder after, for outputs
  // that must survive a power cut; without it nothing is synced.
  bool sync = false;
  // In replace mode, whether the entry found at the path may be replaced;
  // none: anything but a directory may.
  ReplaceCheck mayReplace = nullptr;
  const void* replaceContext = nullptr;

  constexpr OutputMode(CreateMode createMode = CreateMode::replace, bool syncOutput = false)
      : create(createMode), sync(syncOutput) {}
};

// Publishes `bytes` as the file at `path`, as `mode` says. The file's
// permissions are 0666 less the umask. Returns
// - 0 once the whole file is at the path (and, with sync, on disk);
// - RESULT_OUTPUT_EXISTS in exclusive mode when something is at the path
//   (not a failure: the caller takes the output as already there);
// - ERR_OUTPUT_REFUSED in replace mode when mayReplace refused what is there;
// - ERR_CANT_OPEN when no temporary can be made in the folder (it does not
//   exist, is not writable) or the name cannot be taken (a directory at the
//   path in replace mode, no permission);
// - ERR_BAD_WRITE when a write, fsync or close of the temporary fails (a full
//   disk, a file-size limit), or the folder runs out of space for the name.
// On every failure nothing at the path has changed and no temporary remains,
// except with sync when only the fsync of the folder failed: the output is
// then in place but ERR_BAD_WRITE says that it may not be on disk yet.
ResultCode writeOutputFile(const std::string& path, ByteView bytes, OutputMode mode);

// The same for an output made of several pieces, written one behind the
// other with gathered writes, so that bytes spread over a buffer need no
// copy of their own.
ResultCode writeOutputFile(const std::string& path, std::span<const ByteView> pieces, OutputMode mode);

// Removes every named temporary that a save holds at this moment, so that no
// half-written ".lumquist-*" file stays behind: for a program's handler of
// SIGINT, SIGTERM or SIGHUP, which then ends the process. The library
// installs no signal handler itself. Waits up to about a second for saves of
// other threads still making their temporary, so none appears after it.
// Async-signal-safe; each file is removed once even when several threads call
// it together. Entries stay taken afterwards and no new one may make its
// file: the caller is about to end the process.
void removeTemporaryFiles();

}  // namespace lumquist
