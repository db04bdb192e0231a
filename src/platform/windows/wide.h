#pragma once

// UTF-8 inside the program, UTF-16 at the system's wide calls, and the
// system's errors as the errno values the layers above act on.

#include <windows.h>

#include <string>
#include <string_view>

namespace lumquist::platform::windows {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A path for the wide file calls: as given when short, and made absolute in
// the \\?\ form when it is longer than the calls take otherwise, so that no
// length limit of the system's own applies. With `absolute`, always made
// absolute (a rename takes no relative name).
std::wstring filePath(std::string_view utf8, bool absolute = false);

// GetLastError's value as an errno value: ENOENT, EACCES, EEXIST, ENOSPC,
// EBUSY (a file another program holds open), ENOTDIR, EINVAL, EXDEV, EIO.
int errnoOf(DWORD error);
int lastErrno();

// Owns one handle and closes it at the end.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (isOpen()) ::CloseHandle(handle_);
  }
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE handle_;
};

}  // namespace lumquist::platform::windows
