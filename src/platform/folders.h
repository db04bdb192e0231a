#pragma once

// Folders and what they hold: the status of a path, reading a folder,
// making one.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumquist::platform {

// A file or folder as the system tells them apart (device and inode on
// POSIX): two paths that name one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileType : std::uint8_t { regular, folder, link, other };

struct FileStatus {
  FileType type = FileType::other;
  FileIdentity identity;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // POSIX mode bits, 07777 at the most
};

// The status of `path`: with `followLinks` that of what a symbolic link
// leads to, otherwise of the entry itself. 0 or the error (an errno value).
int statusOf(const std::string& path, bool followLinks, FileStatus& out);

// Makes the folder `path` (permissions 0777 less the umask), its parent
// being there. 0, or the error; EEXIST when something, of any type, is there.
int makeFolder(const std::string& path);

// Removes the file (not a folder) at `path`. 0 or the error.
int removeFile(const std::string& path);

// `path` made absolute with every link resolved; nullopt when it names nothing.
std::optional<std::string> resolvedPath(const std::string& path);

// Whether the file at `path` may be opened for writing by this process.
bool mayWrite(const std::string& path);

// A folder held open to look at entries in it by name, without the system
// walking the folder's own path again for each. Move-only; closed when
// destroyed.
class FolderHandle {
 public:
  FolderHandle() = default;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  // Opens the folder at `path` (links followed). 0 or the error.
  int open(const std::string& path);
  bool isOpen() const { return handle_ >= 0; }
  // The status of `name` in the folder, as statusOf gives it for the path.
  int statusOf(const std::string& name, bool followLinks, FileStatus& out) const;

 private:
  std::intptr_t handle_ = -1;
};

// One entry of a folder: its name (valid until the next read) and, when the
// folder says so without a look at the entry, its type.
struct FolderEntry {
  std::string_view name;
  std::optional<FileType> type;
};

// An open folder, read entry by entry. Move-only; closed when destroyed.
class FolderReader {
 public:
  FolderReader() = default;
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  ~FolderReader();

  // Opens the folder at `path`. 0 or the error.
  int open(const std::string& path);
  // The folder's identity, known once it is open.
  const FileIdentity& identity() const { return identity_; }
  // The next entry but "." and "..": true and `out`; false at the end, with
  // `error` 0, or on a failure, with `error` its errno value.
  bool next(FolderEntry& out, int& error);
  // The status of entry `name` of the folder, as statusOf gives it.
  int statusOf(const std::string& name, bool followLinks, FileStatus& out) const;

 private:
  void* stream_ = nullptr;
  FileIdentity identity_;
};

}  // namespace lumquist::platform
