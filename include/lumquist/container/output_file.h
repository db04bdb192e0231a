#pragma once

// Writing an output file: the last step of every save operation, and of the
// editing operations that rewrite a file.
//
// An output is published, never written in place: its bytes go in full to a
// temporary file in the output's folder, which only then appears under the
// output's name. A process killed at any moment therefore leaves the output
// either absent or whole (and, where the temporary had a name, at most a
// hidden ".lumquist-*" file beside it), and whatever was at the path before
// a failed save is still there, untouched.
//
// The temporary has no name where the folder's file system allows it;
// otherwise a hidden one in the folder, known to removeTemporaryFiles for as
// long as it exists.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

// Where an output goes: its path, and the folder and the name in it that
// the path joins, kept apart so that nothing splits a path again. The views
// must outlive the save.
struct OutputTarget {
  std::string_view path;
  std::string_view folder;  // "." for a bare name
  std::string_view name;
  // When set, called once the output's bytes are at hand and before anything
  // is made in the folder, with `prepareContext`: it makes the folder where
  // it is yet to be made. Its failure is the save's; none: the folder is there.
  ResultCode (*prepareFolder)(void* context) = nullptr;
  void* prepareContext = nullptr;

  constexpr OutputTarget(std::string_view outputPath, std::string_view outputFolder, std::string_view outputName)
      : path(outputPath), folder(outputFolder), name(outputName) {}
  // The path split at its last separator: "out/x.txt" is the name "x.txt" in
  // "out", "x.txt" the same name in ".", "/x.txt" in "/".
  OutputTarget(const std::string& outputPath);  // NOLINT: a path is a target
  OutputTarget(const char* outputPath);         // NOLINT
};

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
using ReplaceCheck = bool (*)(const OutputTarget& target, const void* context);

// A file's modification time: seconds and nanoseconds (0 to 999999999)
// since the Unix epoch, 1970-01-01 00:00:00 UTC.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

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
  // The new file's permission bits (POSIX mode bits, 07777 at the most);
  // -1: 0666 less the umask.
  int permissions = -1;
  // The modification and access time the file is to carry, set on the
  // temporary once its bytes are written and before it is synced and takes
  // its name, so that no moment shows the output with another; none: the
  // time of writing.
  std::optional<FileTime> modified;

  constexpr OutputMode(CreateMode createMode = CreateMode::replace, bool syncOutput = false)
      : create(createMode), sync(syncOutput) {}
};

// Publishes `bytes` as the file `target`, as `mode` says. Returns
// - 0 once the whole file is at the path (and, with sync, on disk);
// - RESULT_OUTPUT_EXISTS in exclusive mode when something is at the path
//   (not a failure: the caller takes the output as already there);
// - ERR_OUTPUT_REFUSED in replace mode when mayReplace refused what is there;
// - ERR_CANT_OPEN when no temporary can be made in the folder (it does not
//   exist, is not writable) or the name cannot be taken (a directory at the
//   path in replace mode, no permission, an empty name);
// - ERR_BAD_WRITE when a write, fsync or close of the temporary fails (a full
//   disk, a file-size limit), or the folder runs out of space for the name;
// - the failure of target.prepareFolder.
// On every failure nothing at the path has changed and no temporary remains,
// except with sync when only the fsync of the folder failed: the output is
// then in place but ERR_BAD_WRITE says that it may not be on disk yet.
ResultCode writeOutputFile(const OutputTarget& target, ByteView bytes, OutputMode mode);

// The same for an output made of several pieces, written one behind the
// other with gathered writes, so that bytes spread over a buffer need no
// copy of their own.
ResultCode writeOutputFile(const OutputTarget& target, std::span<const ByteView> pieces, OutputMode mode);

// Removes every named temporary that a save holds at this moment, so that no
// half-written ".lumquist-*" file stays behind: for a program's handler of a
// signal that ends the process, which then ends it. The library installs no
// signal handler itself. Waits up to five seconds for saves of other
// threads still making their temporary, so none appears after it.
// Async-signal-safe; each file is removed once even when several threads call
// it together. No save may make its temporary afterwards: the caller is
// about to end the process.
void removeTemporaryFiles();

}  // namespace lumquist
