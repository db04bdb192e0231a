#pragma once

// The two functions of libpng's simplified API the PNG thumbnail needs. Where
// libpng is the system's shared library it is opened at the first PNG, not
// at the program's start (png_library_shared.cpp): few runs write one, and
// loading it with zlib and libm costs a run on one file about a fifth of its
// time. Where the program carries its libraries (Windows) it is linked in
// (png_library_static.cpp). The build takes one of the two.

#include <png.h>

namespace lumquist {

struct LibPng {
  decltype(&png_image_write_to_memory) writeToMemory = nullptr;
  decltype(&png_image_free) free = nullptr;
};

// The functions, or null when libpng cannot be had. Safe from several
// threads; never unloaded.
const LibPng* libPng();

}  // namespace lumquist
