#include "platform/shared_library.h"

#include <windows.h>

#include <string>

#include "platform/windows/wide.h"

namespace lumquist::platform {

void* openSharedLibrary(const char* name, const char* version) {
  // As MinGW names a library's DLL: libNAME-VERSION.dll.
  const std::string file = std::string("lib") + name + "-" + version + ".dll";
  return reinterpret_cast<void*>(::LoadLibraryW(windows::wide(file).c_str()));
}

void* sharedLibrarySymbol(void* library, const char* symbol) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace lumquist::platform
