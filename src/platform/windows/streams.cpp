#include "platform/streams.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <limits>

#include "platform/windows/wide.h"

namespace lumquist::platform {

namespace {

// A console takes text, not bytes: UTF-8 is handed to it as UTF-16, so that
// names in any script show whatever its code page. Null for anything else.
HANDLE consoleOf(int stream) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(stream));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

}  // namespace

int writeAll(int stream, std::string_view text) {
  if (text.empty()) return 0;
  if (const HANDLE console = consoleOf(stream)) {
    const std::wstring wide = windows::wide(text);
    std::wstring_view left = wide;
    while (!left.empty()) {
      DWORD put = 0;
      const auto want = static_cast<DWORD>(std::min<std::size_t>(left.size(), 16384));
      if (!::WriteConsoleW(console, left.data(), want, &put, nullptr) || put == 0) return windows::lastErrno();
      left.remove_prefix(put);
    }
    return 0;
  }
  while (!text.empty()) {
    const auto want = static_cast<unsigned>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max() / 2));
    const int put = ::_write(stream, text.data(), want);
    if (put > 0) {
      text.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    return put == 0 ? EIO : errno;
  }
  return 0;
}

bool isTerminal(int stream) { return consoleOf(stream) != nullptr; }

}  // namespace lumquist::platform
