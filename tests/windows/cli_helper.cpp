// What cli_test.py asks of Windows itself, one command at a time:
//
//   cli_helper short PATH          print PATH's 8.3 short form (GetShortPathNameW);
//                                  exit 3 when it has none
//   cli_helper hold PATH           open PATH with share mode 0, print "held", and
//                                  keep it open until standard input closes
//   cli_helper link KIND LINK DIR  make LINK a symbolic link ("symlink") or a
//                                  junction ("junction") to the folder DIR; exit 3
//                                  with the reason when Windows refuses
//   cli_helper run PROGRAM ARGS... run PROGRAM, print its exit status and the
//                                  milliseconds from its start to its end
//   cli_helper kill MS PROGRAM ARGS...
//                                  start PROGRAM, TerminateProcess it after MS
//                                  milliseconds, print its exit status
//   cli_helper ctrl c|break|break-all MS RESULT PROGRAM ARGS...
//                                  start PROGRAM on this console, send it Ctrl-C
//                                  (to every process of the console; this one
//                                  ignores it), Ctrl-Break to a process group
//                                  made for it, or Ctrl-Break to every process of
//                                  the console, after MS milliseconds, and write
//                                  its exit status, or why no event could end it,
//                                  to the file RESULT (the console is a terminal's,
//                                  not to be parsed); exit 3 when none could
//
// Arguments are taken as UTF-16 and written back as UTF-8; exit 2 for a
// failure of the helper itself.

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

int fail(const char* what) {
  std::fprintf(stderr, "cli_helper: %s: error %lu\n", what, static_cast<unsigned long>(::GetLastError()));
  return 2;
}

// The command line of PROGRAM ARGS..., quoted as the C runtime splits it.
std::wstring commandLine(wchar_t** args, int count) {
  std::wstring line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += L' ';
    const std::wstring arg = args[i];
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      if (c == L'"') slashes = slashes * 2 + 1;
      line.append(slashes, L'\\');
      slashes = 0;
      line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

bool start(wchar_t** args, int count, DWORD flags, PROCESS_INFORMATION& process) {
  std::wstring line = commandLine(args, count);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // As the fixtures' runner does: wine under load now and then loses a new
  // process before its program runs, which is no fault of the program.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process))
      return true;
    if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == 5) return false;
    ::Sleep(static_cast<DWORD>(100 * attempt));
  }
}

int finish(PROCESS_INFORMATION& process, std::FILE* out = stdout) {
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return fail("the program did not end");
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::fprintf(out, "0x%08lX\n", static_cast<unsigned long>(status));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

int shortName(const wchar_t* path) {
  const DWORD need = ::GetShortPathNameW(path, nullptr, 0);
  if (need == 0) return fail("GetShortPathNameW");
  std::wstring out(need, L'\0');
  const DWORD got = ::GetShortPathNameW(path, out.data(), need);
  if (got == 0 || got >= need) return fail("GetShortPathNameW");
  out.resize(got);
  if (_wcsicmp(out.c_str(), path) == 0) {
    std::printf("no short name\n");
    return 3;
  }
  std::printf("%s\n", utf8(out).c_str());
  return 0;
}

int hold(const wchar_t* path) {
  const HANDLE file = ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  std::printf("held\n");
  std::fflush(stdout);
  char byte;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) {
  }
  ::CloseHandle(file);
  return 0;
}

// A junction: a mount-point reparse point on an empty folder, as mklink /J
// makes it.
int junction(const wchar_t* link, const wchar_t* target) {
  wchar_t full[MAX_PATH];
  if (::GetFullPathNameW(target, MAX_PATH, full, nullptr) == 0) return fail("GetFullPathNameW");
  const std::wstring substitute = std::wstring(L"\\??\\") + full;
  const std::wstring print = full;
  if (!::CreateDirectoryW(link, nullptr)) return fail("CreateDirectoryW");
  const HANDLE folder = ::CreateFileW(link, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(8 + 8 + names, 0);
  auto put16 = [&](std::size_t at, std::size_t value) {
    buffer[at] = static_cast<std::uint8_t>(value);
    buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  put16(4, 8 + names);
  put16(8, 0);
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));
  put16(14, print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
  const DWORD error = ::GetLastError();
  ::CloseHandle(folder);
  if (!made) {
    ::RemoveDirectoryW(link);
    std::printf("FSCTL_SET_REPARSE_POINT refused: error %lu\n", static_cast<unsigned long>(error));
    return 3;
  }
  return 0;
}

int link(const wchar_t* kind, const wchar_t* link, const wchar_t* target) {
  if (std::wcscmp(kind, L"junction") == 0) return junction(link, target);
  if (::CreateSymbolicLinkW(link, target,
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    // Some systems report success and make nothing.
    const DWORD attributes = ::GetFileAttributesW(link);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    std::printf("CreateSymbolicLinkW reported success but made no link\n");
    return 3;
  }
  std::printf("CreateSymbolicLinkW refused: error %lu\n", static_cast<unsigned long>(::GetLastError()));
  return 3;
}

int run(wchar_t** args, int count) {
  PROCESS_INFORMATION process{};
  const ULONGLONG began = ::GetTickCount64();
  if (!start(args, count, 0, process)) return fail("CreateProcessW");
  if (::WaitForSingleObject(process.hProcess, 300000) != WAIT_OBJECT_0) return fail("the program did not end");
  std::printf("%llu ", static_cast<unsigned long long>(::GetTickCount64() - began));
  return finish(process);
}

int kill(DWORD delay, wchar_t** args, int count) {
  PROCESS_INFORMATION process{};
  if (!start(args, count, 0, process)) return fail("CreateProcessW");
  ::Sleep(delay);
  ::TerminateProcess(process.hProcess, 1);
  return finish(process);
}

BOOL WINAPI ignore(DWORD) { return TRUE; }

int ctrl(const wchar_t* which, DWORD delay, const wchar_t* result, wchar_t** args, int count) {
  const bool ownGroup = std::wcscmp(which, L"break") == 0;
  const bool breakEvent = ownGroup || std::wcscmp(which, L"break-all") == 0;
  std::FILE* out = ::_wfopen(result, L"w");
  if (out == nullptr) return fail("_wfopen");
  // Wine gives a console only to a program started on a terminal.
  if (::GetConsoleWindow() == nullptr && !::AllocConsole()) {
    std::fprintf(out, "no console (AllocConsole: error %lu)\n", static_cast<unsigned long>(::GetLastError()));
    std::fclose(out);
    return 3;
  }
  // This helper stays: its own handler takes the event it sends to all.
  ::SetConsoleCtrlHandler(ignore, TRUE);
  PROCESS_INFORMATION process{};
  if (!start(args, count, ownGroup ? CREATE_NEW_PROCESS_GROUP : 0, process)) return fail("CreateProcessW");
  ::Sleep(delay);
  int status = 0;
  if (!::GenerateConsoleCtrlEvent(breakEvent ? CTRL_BREAK_EVENT : CTRL_C_EVENT, ownGroup ? process.dwProcessId : 0)) {
    std::fprintf(out, "GenerateConsoleCtrlEvent refused: error %lu\n", static_cast<unsigned long>(::GetLastError()));
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 60000);
    status = 3;
  } else if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    std::fprintf(out, "the event did not end the program in 30 s\n");
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 60000);
    status = 3;
  } else {
    status = finish(process, out);
  }
  std::fclose(out);
  return status;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr || count < 3) return fail("usage: see cli_helper.cpp");
  const std::wstring command = args[1];
  if (command == L"short") return shortName(args[2]);
  if (command == L"hold") return hold(args[2]);
  if (command == L"link" && count == 5) return link(args[2], args[3], args[4]);
  if (command == L"run") return run(args + 2, count - 2);
  if (command == L"kill" && count >= 4) return kill(static_cast<DWORD>(std::wcstoul(args[2], nullptr, 10)), args + 3, count - 3);
  if (command == L"ctrl" && count >= 6) {
    return ctrl(args[2], static_cast<DWORD>(std::wcstoul(args[3], nullptr, 10)), args[4], args + 5, count - 5);
  }
  return fail("usage: see cli_helper.cpp");
}
