#include "platform/folders.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/windows/wide.h"

namespace lumquist::platform {

namespace {

FileStatus statusFrom(const BY_HANDLE_FILE_INFORMATION& info, bool reparsePoint) {
  FileStatus status;
  if (reparsePoint) {
    status.type = FileType::link;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    status.type = FileType::folder;
  } else {
    status.type = FileType::regular;
  }
  status.identity = FileIdentity{info.dwVolumeSerialNumber,
                                 (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return status;
}

// The entry joined to its folder, as the wide calls take it.
std::string joined(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path.push_back('\\');
  return path + name;
}

}  // namespace

int statusOf(const std::string& path, bool followLinks, FileStatus& out) {
  // A symbolic link or junction is looked at as itself unless followed.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  windows::Handle file(::CreateFileW(windows::filePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     flags, nullptr));
  if (!file.isOpen()) return windows::lastErrno();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return windows::lastErrno();
  out = statusFrom(info, !followLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
  return 0;
}

int makeFolder(const std::string& path) {
  if (::CreateDirectoryW(windows::filePath(path).c_str(), nullptr)) return 0;
  return windows::lastErrno();
}

int removeFile(const std::string& path) {
  if (::DeleteFileW(windows::filePath(path).c_str())) return 0;
  return windows::lastErrno();
}

std::optional<std::string> resolvedPath(const std::string& path) {
  windows::Handle file(::CreateFileW(windows::filePath(path).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.isOpen()) return std::nullopt;
  const DWORD need = ::GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED);
  if (need == 0) return std::nullopt;
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFinalPathNameByHandleW(file.get(), full.data(), need, FILE_NAME_NORMALIZED);
  if (got == 0 || got >= need) return std::nullopt;
  full.resize(got);
  if (full.starts_with(L"\\\\?\\UNC\\")) full = L"\\\\" + full.substr(8);
  else if (full.starts_with(L"\\\\?\\")) full = full.substr(4);
  return windows::narrow(full);
}

bool mayWrite(const std::string& path) {
  const std::wstring wide = windows::filePath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  return windows::Handle(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
      .isOpen();
}

// The folder's path stands for its handle: each look joins the name to it.
struct FolderPath {
  std::string path;
};

FolderHandle::~FolderHandle() { delete reinterpret_cast<FolderPath*>(handle_ >= 0 ? handle_ : 0); }

int FolderHandle::open(const std::string& path) {
  FileStatus status;
  if (const int error = platform::statusOf(path, true, status); error != 0) return error;
  if (status.type != FileType::folder) return ENOTDIR;
  delete reinterpret_cast<FolderPath*>(handle_ >= 0 ? handle_ : 0);
  handle_ = reinterpret_cast<std::intptr_t>(new FolderPath{path});
  return 0;
}

int FolderHandle::statusOf(const std::string& name, bool followLinks, FileStatus& out) const {
  if (handle_ < 0) return EBADF;
  return platform::statusOf(joined(reinterpret_cast<const FolderPath*>(handle_)->path, name), followLinks, out);
}

// The state of one folder being read.
struct FolderSearch {
  std::string path;
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  bool first = true;  // `data` holds the first entry, not read yet
  std::string name;   // the entry handed out last
};

namespace {

void closeSearch(void* stream) {
  auto* search = static_cast<FolderSearch*>(stream);
  if (search == nullptr) return;
  if (search->find != INVALID_HANDLE_VALUE) ::FindClose(search->find);
  delete search;
}

}  // namespace

FolderReader::~FolderReader() { closeSearch(stream_); }

int FolderReader::open(const std::string& path) {
  FileStatus status;
  if (const int error = platform::statusOf(path, true, status); error != 0) return error;
  if (status.type != FileType::folder) return ENOTDIR;
  auto search = std::make_unique<FolderSearch>();
  search->path = path;
  search->find = ::FindFirstFileExW(windows::filePath(joined(path, "*")).c_str(), FindExInfoBasic, &search->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search->find == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_NOT_FOUND) return windows::lastErrno();
  search->first = search->find != INVALID_HANDLE_VALUE;
  identity_ = status.identity;
  closeSearch(stream_);
  stream_ = search.release();
  return 0;
}

bool FolderReader::next(FolderEntry& out, int& error) {
  error = 0;
  auto* search = static_cast<FolderSearch*>(stream_);
  if (search == nullptr) {
    error = EBADF;
    return false;
  }
  for (;;) {
    if (search->find == INVALID_HANDLE_VALUE) return false;
    if (!search->first && !::FindNextFileW(search->find, &search->data)) {
      if (::GetLastError() != ERROR_NO_MORE_FILES) error = windows::lastErrno();
      return false;
    }
    search->first = false;
    const std::wstring_view wideName = search->data.cFileName;
    if (wideName == L"." || wideName == L"..") continue;
    search->name = windows::narrow(wideName);
    out.name = search->name;
    const DWORD attributes = search->data.dwFileAttributes;
    // Symbolic links and junctions are reparse points: never followed.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) out.type = FileType::link;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY) out.type = FileType::folder;
    else out.type = FileType::regular;
    return true;
  }
}

int FolderReader::statusOf(const std::string& name, bool followLinks, FileStatus& out) const {
  const auto* search = static_cast<const FolderSearch*>(stream_);
  if (search == nullptr) return EBADF;
  return platform::statusOf(joined(search->path, name), followLinks, out);
}

}  // namespace lumquist::platform
