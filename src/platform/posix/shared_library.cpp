#include "platform/shared_library.h"

#include <dlfcn.h>

#include <string>

namespace lumquist::platform {

void* openSharedLibrary(const char* name, const char* version) {
  const std::string soname = std::string("lib") + name + ".so." + version;
  return ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* sharedLibrarySymbol(void* library, const char* symbol) {
  return library == nullptr ? nullptr : ::dlsym(library, symbol);
}

}  // namespace lumquist::platform
