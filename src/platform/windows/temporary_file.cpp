#include "platform/temporary_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/windows/wide.h"

// After windows.h, which wide.h brings.
#include <winternl.h>

// The temporary is a hidden name in the output's folder, made with
// CREATE_NEW and FILE_FLAG_DELETE_ON_CLOSE: its name goes with its handle, so
// a process that dies at any moment, killed or not, leaves none behind. It
// takes the output's name by a hard link made through that handle
// (FileLinkInformation), failing where the name exists or replacing it, as
// asked, in one step; closing the handle then removes only the temporary's
// own name, the link the handle was opened by.
//
// A volume without hard links (FAT, exFAT) gets a temporary made with
// CREATE_NEW and marked for deletion right after (FileDispositionInfo), the
// mark taken off only for the moment the name is taken through the handle
// (FileRenameInfo). A console event (Ctrl-C, the console closed) waits for
// those moments to end before the process does (removeTemporaryFiles); only a
// kill that cannot be waited for can fall into one.

namespace lumquist::platform {

// How the temporary goes with its handle.
struct HiddenName {
  bool deletedOnClose = true;  // else marked for deletion: a volume without hard links
};

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

// Temporaries of a volume without hard links between their making and their
// mark, or between taking the mark off and taking the name (or putting the
// mark back), and whether the process is ending.
std::atomic<int> unmarked{0};
std::atomic<bool> closing{false};

// One of those moments, for as long as it lives; none begins once the
// process is ending. Counted before the closing flag is read, as
// removeTemporaryFiles sets the flag before it reads the count: one of the
// two sees the other.
class UnmarkedMoment {
 public:
  UnmarkedMoment() {
    unmarked.fetch_add(1);
    began_ = !closing.load();
  }
  UnmarkedMoment(const UnmarkedMoment&) = delete;
  UnmarkedMoment& operator=(const UnmarkedMoment&) = delete;
  ~UnmarkedMoment() { unmarked.fetch_sub(1); }
  bool began() const { return began_; }

 private:
  bool began_ = false;
};

bool markForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != 0;
}

// A name in `folder` that no other temporary of this process uses at the
// same time, and another process only by a slim chance.
std::string hiddenName(const std::string& folder) {
  static const unsigned tag = static_cast<unsigned>(::GetTickCount64() ^ (::GetCurrentProcessId() << 16));
  static std::atomic<unsigned long long> counter{0};
  char name[80];
  std::snprintf(name, sizeof name, ".lumquist-%lu-%08x-%llu", static_cast<unsigned long>(::GetCurrentProcessId()), tag,
                counter.fetch_add(1, std::memory_order_relaxed));
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path.push_back('\\');
  return path + name;
}

// The last folder of this thread found on a volume without hard links:
// its next temporaries are made marked at once.
thread_local std::optional<std::string> linklessFolder;

// Hard links where the volume says so, or where it is NTFS (wine says NTFS
// of its folders without the flag). Taken as there when the volume does
// not answer: a link that fails is caught where it is made.
bool volumeHasLinks(HANDLE file) {
  DWORD flags = 0;
  wchar_t system[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, system, MAX_PATH + 1)) return true;
  return (flags & FILE_SUPPORTS_HARD_LINKS) != 0 || std::wcscmp(system, L"NTFS") == 0;
}

int writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
    DWORD put = 0;
    if (!::WriteFile(file, bytes.data(), want, &put, nullptr)) return windows::lastErrno();
    if (put == 0) return EIO;
    bytes = bytes.subspan(put);
  }
  return 0;
}

// A temporary of a volume without hard links: made, then marked. 0 or the
// error (EEXIST: the name was taken).
int makeMarked(const std::string& path, HANDLE& made) {
  const UnmarkedMoment moment;
  if (!moment.began()) return ECANCELED;
  windows::Handle file(::CreateFileW(windows::filePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
  if (!file.isOpen()) return windows::lastErrno();
  if (!markForDeletion(file.get(), true)) return windows::lastErrno();
  made = file.release();
  return 0;
}

// Makes a temporary in `folder`, deleted on close where the volume has hard
// links (`deletedOnClose` says which it is). 0 or the error.
int makeTemporary(const std::string& folder, HANDLE& made, bool& deletedOnClose) {
  deletedOnClose = folder != linklessFolder;
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (closing.load()) return ECANCELED;
    const std::string path = hiddenName(folder);
    if (!deletedOnClose) {
      const int error = makeMarked(path, made);
      if (error == EEXIST) continue;
      return error;
    }
    windows::Handle file(::CreateFileW(windows::filePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.isOpen()) {
      const int error = windows::lastErrno();
      if (error == EEXIST) continue;
      return error;
    }
    if (volumeHasLinks(file.get())) {
      made = file.release();
      return 0;
    }
    // Closed, and so gone: made again marked.
    linklessFolder = folder;
    deletedOnClose = false;
  }
  return EEXIST;
}

// The name as the native calls take it: \??\ before the absolute path.
std::wstring nativePath(const std::wstring& absolute) {
  if (absolute.starts_with(L"\\\\?\\") || absolute.starts_with(L"\\\\.\\")) return L"\\??\\" + absolute.substr(4);
  if (absolute.starts_with(L"\\\\")) return L"\\??\\UNC\\" + absolute.substr(2);
  return L"\\??\\" + absolute;
}

// Gives the file `file` one more name, `target` (absolute), replacing what
// is there or not. The system's error (ERROR_ALREADY_EXISTS where the name is
// taken, ERROR_NOT_SUPPORTED or ERROR_INVALID_FUNCTION where the volume has no
// hard links), or ERROR_SUCCESS.
DWORD linkName(HANDLE file, const std::wstring& target, bool replace) {
  const std::wstring name = nativePath(target);
  std::vector<std::uint8_t> buffer(sizeof(FILE_LINK_INFORMATION) + name.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_LINK_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK status{};
  const NTSTATUS done = ::NtSetInformationFile(file, &status, info, static_cast<ULONG>(buffer.size()),
                                               FileLinkInformation);
  return done >= 0 ? ERROR_SUCCESS : ::RtlNtStatusToDosError(done);
}

// Renames the file `file` to `target` (absolute), replacing what is there
// or not. The system's error, or ERROR_SUCCESS.
DWORD renameTo(HANDLE file, const std::wstring& target, bool replace) {
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
  return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) ? ERROR_SUCCESS
                                                                                                       : ::GetLastError();
}

// Takes the name `target` for a marked temporary: the mark off, the rename,
// the mark back on where the rename failed. The system's error, or
// ERROR_SUCCESS; ERROR_OPERATION_ABORTED once the process is ending.
DWORD renameMarked(HANDLE file, const std::wstring& target, bool replace) {
  const UnmarkedMoment moment;
  if (!moment.began()) return ERROR_OPERATION_ABORTED;
  if (!markForDeletion(file, false)) return ::GetLastError();
  const DWORD error = renameTo(file, target, replace);
  if (error != ERROR_SUCCESS) markForDeletion(file, true);
  return error;
}

// A replacing link refused as though the name were taken, as wine refuses
// one where a dangling symbolic link is there: a link to a second hidden
// name, renamed over it. A kill between the two leaves that name behind; a
// console event waits for them. The system's error, or ERROR_SUCCESS.
DWORD replaceThroughSecondName(HANDLE file, const std::string& folder, const std::wstring& target) {
  const UnmarkedMoment moment;
  if (!moment.began()) return ERROR_OPERATION_ABORTED;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::wstring second = windows::filePath(hiddenName(folder), true);
    const DWORD linked = linkName(file, second, false);
    if (linked == ERROR_ALREADY_EXISTS) continue;
    if (linked != ERROR_SUCCESS) return linked;
    const windows::Handle named(::CreateFileW(second.c_str(), DELETE | SYNCHRONIZE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!named.isOpen()) {
      const DWORD error = ::GetLastError();
      ::DeleteFileW(second.c_str());
      return error;
    }
    const DWORD error = renameTo(named.get(), target, true);
    if (error != ERROR_SUCCESS) markForDeletion(named.get(), true);
    return error;
  }
  return ERROR_ALREADY_EXISTS;
}

// Copies the first `length` bytes of `from` to the end of `to`. 0 or the error.
int copyBytes(HANDLE from, HANDLE to, std::uint64_t length) {
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyPiece]);
  if (!buffer) return ENOMEM;
  for (std::uint64_t offset = 0; offset < length;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(length - offset, kCopyPiece));
    DWORD got = 0;
    if (!::ReadFile(from, buffer.get(), want, &got, &at)) return windows::lastErrno();
    if (got == 0) return EIO;
    if (const int error = writeAll(to, std::span<const std::uint8_t>(buffer.get(), got)); error != 0) return error;
    offset += got;
  }
  return 0;
}

}  // namespace

TemporaryFile::TemporaryFile() = default;

TemporaryFile::~TemporaryFile() {
  // Deleted on close, or still marked, unless it was published: closing it
  // removes it.
  if (handle_ >= 0) ::CloseHandle(handleOf(handle_));
}

int TemporaryFile::create(const std::string& folder, int permissions) {
  folder_ = folder;
  permissions_ = permissions;
  HANDLE made = INVALID_HANDLE_VALUE;
  bool deletedOnClose = true;
  if (const int error = makeTemporary(folder, made, deletedOnClose); error != 0) return error;
  handle_ = reinterpret_cast<std::intptr_t>(made);
  hidden_ = std::make_unique<HiddenName>();
  hidden_->deletedOnClose = deletedOnClose;
  return 0;
}

int TemporaryFile::write(std::span<const Bytes> pieces) {
  if (handle_ < 0) return EBADF;
  for (const Bytes piece : pieces) {
    if (const int error = writeAll(handleOf(handle_), piece); error != 0) return error;
    written_ += piece.size();
  }
  return 0;
}

CopyOutcome TemporaryFile::copyFrom(const InputFile& input, std::uint64_t offset, std::uint64_t length) {
  if (handle_ < 0 || !input.isOpen()) return {EBADF, handle_ >= 0};
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyPiece]);
  if (!buffer) return {ENOMEM, false};
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyPiece));
    const std::optional<std::size_t> got = input.readSomeAt(std::span(buffer.get(), want), offset);
    if (!got) return {EIO, true};
    if (*got == 0) return {EIO, true};
    if (const int error = writeAll(handleOf(handle_), std::span<const std::uint8_t>(buffer.get(), *got)); error != 0) {
      return {error, false};
    }
    offset += *got;
    length -= *got;
    written_ += *got;
  }
  return {};
}

int TemporaryFile::setTimes(FileClock time) {
  if (handle_ < 0) return EBADF;
  // FILETIME counts 100 ns from 1601-01-01 UTC, never before it.
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
  if (time.nanoseconds > 999999999 || time.seconds < -kEpochSeconds ||
      time.seconds > (std::numeric_limits<std::int64_t>::max() / kTicksPerSecond) - kEpochSeconds - 1) {
    return EINVAL;
  }
  const auto ticks = static_cast<std::uint64_t>((time.seconds + kEpochSeconds) * kTicksPerSecond + time.nanoseconds / 100);
  FILETIME both{};
  both.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  both.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // Set through the handle, NTFS no longer moves the time on this handle's close.
  if (!::SetFileTime(handleOf(handle_), nullptr, &both, &both)) return windows::lastErrno();
  times_ = time;
  return 0;
}

int TemporaryFile::sync() {
  if (handle_ < 0) return EBADF;
  synced_ = true;
  return ::FlushFileBuffers(handleOf(handle_)) ? 0 : windows::lastErrno();
}

// A temporary deleted on close that cannot take its name by a link (the
// volume said it had hard links, and has none): its bytes go to a marked
// one, which takes its place.
int TemporaryFile::convertToNamed() {
  HANDLE marked = INVALID_HANDLE_VALUE;
  int error = EEXIST;
  for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) error = makeMarked(hiddenName(folder_), marked);
  if (error != 0) return error;
  windows::Handle copy(marked);
  if (const int copied = copyBytes(handleOf(handle_), copy.get(), written_); copied != 0) return copied;
  if (synced_ && !::FlushFileBuffers(copy.get())) return windows::lastErrno();
  ::CloseHandle(handleOf(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(copy.release());
  hidden_->deletedOnClose = false;
  linklessFolder = folder_;
  return 0;
}

int TemporaryFile::publish(const std::string& path, bool replace) { return publishAs(path, replace); }

int TemporaryFile::publishAs(const std::string& path, bool replace) {
  if (handle_ < 0) return EBADF;
  const HANDLE file = handleOf(handle_);
  if (permissions_ >= 0 && (permissions_ & 0222) == 0) {
    // Read-only before it has the name; the temporary's own name still goes
    // when its handle closes, a close that checks no attribute.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
    ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  const std::wstring target = windows::filePath(path, true);
  DWORD failure = ERROR_SUCCESS;
  if (hidden_->deletedOnClose) {
    failure = linkName(file, target, replace);
    if (failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION) {
      if (const int error = convertToNamed(); error != 0) return error;
      return publishAs(path, replace);
    }
    if (failure == ERROR_ALREADY_EXISTS && replace) failure = replaceThroughSecondName(file, folder_, target);
  } else {
    failure = renameMarked(file, target, replace);
  }
  if (failure != ERROR_SUCCESS) {
    if (failure == ERROR_OPERATION_ABORTED) return ECANCELED;
    const int error = windows::errnoOf(failure);
    // Refused, not only where the name cannot be taken: also where a folder
    // is there, which an exclusive publication takes as existing.
    if (error == EACCES && !replace && ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return EEXIST;
    return error;
  }
  // The name is the file's: with --sync, its new entry goes to the disk too.
  if (synced_) ::FlushFileBuffers(file);
  handle_ = -1;
  return ::CloseHandle(file) ? 0 : EIO;
}

int syncFolder(const std::string&) {
  // Windows syncs no folder: the new name is written through the file's own
  // handle when the file is synced (TemporaryFile::publish).
  return 0;
}

void removeTemporaryFiles() {
  // Every temporary goes with its handle when the process ends; those in a
  // moment that could leave one behind (a volume without hard links between
  // making one and marking it, or taking the mark off and taking the name;
  // the second name of a refused replacing link) are waited for, up to five
  // seconds.
  closing.store(true);
  for (int round = 0; round < 1000 && unmarked.load() != 0; ++round) ::Sleep(5);
}

}  // namespace lumquist::platform
