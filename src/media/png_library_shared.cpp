#include "media/png_library.h"

#include "platform/shared_library.h"

namespace lumquist {

namespace {

#define LUMQUIST_TEXT_OF(x) #x
#define LUMQUIST_TEXT(x) LUMQUIST_TEXT_OF(x)
// The libpng these headers describe: "png16", interface version "16".
constexpr const char* kLibPngName = "png" LUMQUIST_TEXT(PNG_LIBPNG_VER_DLLNUM);
constexpr const char* kLibPngVersion = LUMQUIST_TEXT(PNG_LIBPNG_VER_SONUM);
#undef LUMQUIST_TEXT
#undef LUMQUIST_TEXT_OF

}  // namespace

const LibPng* libPng() {
  static const LibPng loaded = [] {
    LibPng png;
    void* const library = platform::openSharedLibrary(kLibPngName, kLibPngVersion);
    if (library == nullptr) return png;
    png.writeToMemory = reinterpret_cast<decltype(&png_image_write_to_memory)>(
        platform::sharedLibrarySymbol(library, "png_image_write_to_memory"));
    png.free = reinterpret_cast<decltype(&png_image_free)>(platform::sharedLibrarySymbol(library, "png_image_free"));
    return png;
  }();
  return loaded.writeToMemory != nullptr && loaded.free != nullptr ? &loaded : nullptr;
}

}  // namespace lumquist
