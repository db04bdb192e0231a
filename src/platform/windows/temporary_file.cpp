#include "platform/temporary_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/windows/wide.h"

// The temporary is a hidden name in the output's folder, created with
// CREATE_NEW and marked for deletion at once: it goes with its handle, so a
// process that dies at any moment, killed or not, leaves none behind. Only
// to take its name is the mark taken off, for the moment the name is taken
// through the handle (FileRenameInfo), without replacing or replacing, as
// asked. A console event (Ctrl-C, the console closed) waits for those
// moments, and for those between making a file and marking it, to end
// before the process does (removeTemporaryFiles), and no file is made once
// it has begun; only a kill that cannot be waited for can fall into one.

namespace lumquist::platform {

struct HiddenName {};

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

// Temporaries between their making and their mark, or between taking the
// mark off and taking the name (or putting the mark back), and whether the
// process is ending.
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

}  // namespace

TemporaryFile::TemporaryFile() = default;

TemporaryFile::~TemporaryFile() {
  // Still marked unless it was published: closing it removes it.
  if (handle_ >= 0) ::CloseHandle(handleOf(handle_));
}

int TemporaryFile::create(const std::string& folder, int permissions) {
  folder_ = folder;
  permissions_ = permissions;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const UnmarkedMoment moment;
    if (!moment.began()) return ECANCELED;
    const std::string path = hiddenName(folder);
    windows::Handle file(::CreateFileW(windows::filePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
      const int error = windows::lastErrno();
      if (error == EEXIST) continue;
      return error;
    }
    if (!markForDeletion(file.get(), true)) return windows::lastErrno();
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
    return 0;
  }
  return EEXIST;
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

int TemporaryFile::convertToNamed() { return 0; }

int TemporaryFile::publish(const std::string& path, bool replace) { return publishAs(path, replace); }

int TemporaryFile::publishAs(const std::string& path, bool replace) {
  if (handle_ < 0) return EBADF;
  const HANDLE file = handleOf(handle_);
  if (permissions_ >= 0 && (permissions_ & 0222) == 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
    ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  const std::wstring target = windows::filePath(path, true);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
  BOOL renamed = FALSE;
  DWORD renameError = ERROR_SUCCESS;
  {
    const UnmarkedMoment moment;
    if (!moment.began()) return ECANCELED;
    if (!markForDeletion(file, false)) return windows::lastErrno();
    renamed = ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
    if (!renamed) {
      renameError = ::GetLastError();
      markForDeletion(file, true);
    }
  }
  if (!renamed) {
    const int error = windows::errnoOf(renameError);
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
  // Windows syncs no folder: the rename is written through the file's own
  // handle when the file is synced (TemporaryFile::publish).
  return 0;
}

void removeTemporaryFiles() {
  // Every temporary goes with its handle when the process ends; those in the
  // moment of taking their name are waited for, up to five seconds.
  closing.store(true);
  for (int round = 0; round < 1000 && unmarked.load() != 0; ++round) ::Sleep(5);
}

}  // namespace lumquist::platform
