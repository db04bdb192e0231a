#pragma once

// Reading an input file: the one file type the readers above the platform
// know, read at offsets and never written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumquist::platform {

// A file's time: seconds and nanoseconds since the Unix epoch (1970-01-01
// 00:00:00 UTC), the nanoseconds 0 to 999999999.
struct FileClock {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// An open regular file. Move-only; closed when destroyed.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Opens the file at `path` for reading, without waiting for a writer (a
  // FIFO does not hold the open up). Returns 0, or the error (an errno
  // value): the system's when it cannot be opened, EINVAL when it is not a
  // regular file. The file is closed on failure.
  int open(const std::string& path);
  bool isOpen() const { return handle_ >= 0; }
  void close();

  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Its modification time when it was opened, as finely as the system keeps it.
  FileClock modified() const { return modified_; }
  // Whether the file still has that size; false when it cannot be told.
  bool sizeUnchanged() const;

  // Reads exactly into.size() bytes from `offset` on. False on a read error
  // or when the file ends first. Interrupted reads are resumed.
  bool readAt(std::span<std::uint8_t> into, std::uint64_t offset) const;
  // One read of up to into.size() bytes from `offset` on: the count read,
  // short of into.size() at the file's end; nullopt on a read error.
  std::optional<std::size_t> readSomeAt(std::span<std::uint8_t> into, std::uint64_t offset) const;

  // The system's handle (a POSIX descriptor), for the platform's own use.
  std::intptr_t handle() const { return handle_; }

 private:
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
  FileClock modified_;
};

}  // namespace lumquist::platform
