#include "media/png_library.h"

namespace lumquist {

const LibPng* libPng() {
  static constexpr LibPng linked{&png_image_write_to_memory, &png_image_free};
  return &linked;
}

}  // namespace lumquist
