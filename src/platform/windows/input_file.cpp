#include "platform/input_file.h"

#include <cerrno>
#include <limits>

#include "platform/windows/wide.h"

namespace lumquist::platform {

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::optional<std::uint64_t> sizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// A FILETIME (100 ns since 1601-01-01 UTC) as a time since the Unix epoch.
FileClock clockOf(const FILETIME& time) {
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME ticks
  const std::int64_t ticks =
      static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) - kEpochTicks;
  std::int64_t seconds = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    --seconds;
    rest += kTicksPerSecond;
  }
  return {seconds, static_cast<std::uint32_t>(rest * 100)};
}

// One read at `offset`: the count read, 0 at the end, nullopt on an error.
std::optional<std::size_t> readOnce(HANDLE file, std::span<std::uint8_t> into, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const auto want = static_cast<DWORD>(std::min<std::size_t>(into.size(), std::numeric_limits<DWORD>::max() / 2));
  DWORD got = 0;
  if (!::ReadFile(file, into.data(), want, &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::nullopt;
  }
  return got;
}

}  // namespace

void InputFile::close() {
  if (handle_ >= 0) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
  size_ = 0;
  modified_ = {};
}

int InputFile::open(const std::string& path) {
  close();
  // Others may go on reading, writing or renaming it: reading never holds them up.
  windows::Handle file(::CreateFileW(windows::filePath(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.isOpen()) return windows::lastErrno();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return EINVAL;
  const auto size = sizeOf(file.get());
  if (!size) return EINVAL;
  FILETIME written{};
  if (!::GetFileTime(file.get(), nullptr, nullptr, &written)) return windows::lastErrno();
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
  size_ = *size;
  modified_ = clockOf(written);
  return 0;
}

bool InputFile::sizeUnchanged() const { return isOpen() && sizeOf(handleOf(handle_)) == size_; }

bool InputFile::readAt(std::span<std::uint8_t> into, std::uint64_t offset) const {
  if (!isOpen()) return false;
  while (!into.empty()) {
    const std::optional<std::size_t> got = readOnce(handleOf(handle_), into, offset);
    if (!got || *got == 0) return false;
    into = into.subspan(*got);
    offset += *got;
  }
  return true;
}

std::optional<std::size_t> InputFile::readSomeAt(std::span<std::uint8_t> into, std::uint64_t offset) const {
  if (!isOpen()) return std::nullopt;
  return readOnce(handleOf(handle_), into, offset);
}

}  // namespace lumquist::platform
