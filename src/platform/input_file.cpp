#include "platform/input_file.h"

#include <utility>

// What every system's InputFile does alike; opening, reading and closing are
// each system's own (posix/, windows/).

namespace lumquist::platform {

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(std::exchange(other.size_, 0)), modified_(other.modified_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = std::exchange(other.size_, 0);
    modified_ = other.modified_;
  }
  return *this;
}

InputFile::~InputFile() { close(); }

}  // namespace lumquist::platform
