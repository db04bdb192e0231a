#include "platform/memory_stream.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cwchar>

#include "platform/windows/wide.h"

namespace lumquist::platform {

namespace {

// A C stream over a new file in the user's temporary folder that goes when
// its handle closes. Not the C runtime's tmpfile: that makes its file in the
// root of the drive, which only an administrator may write to.
std::FILE* temporaryStream() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t name[MAX_PATH + 64];
    std::swprintf(name, sizeof name / sizeof name[0], L"%ls.lumquist-stream-%lu-%u", folder,
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter.fetch_add(1));
    const HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
      ::CloseHandle(file);
      return nullptr;
    }
    std::FILE* stream = ::_fdopen(descriptor, "w+b");
    if (stream == nullptr) ::_close(descriptor);
    return stream;
  }
  return nullptr;
}

}  // namespace

std::FILE* openMemoryStream(std::span<const std::uint8_t> bytes) {
  // No stream over memory in the C runtime here: the bytes go to a file.
  std::FILE* stream = temporaryStream();
  if (stream == nullptr) return nullptr;
  if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
      std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

std::FILE* openFileStream(const std::string& path) {
  // The wide call: the narrow one reads the name in the ANSI code page.
  return ::_wfopen(windows::filePath(path).c_str(), L"rb");
}

}  // namespace lumquist::platform
