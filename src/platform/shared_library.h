#pragma once

// Libraries opened at run time, for a feature few runs use.

namespace lumquist::platform {

// Opens the shared library `name` of interface version `version` (POSIX:
// libNAME.so.VERSION) for good, or gives null when it cannot be loaded.
// Safe from several threads.
void* openSharedLibrary(const char* name, const char* version);

// The address of `symbol` in an opened library, or null.
void* sharedLibrarySymbol(void* library, const char* symbol);

}  // namespace lumquist::platform
