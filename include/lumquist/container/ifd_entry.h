#pragma once

#include <lumquist/cxx20.h>

#include <cstdint>

namespace lumquist {

// A 12-byte TIFF image file directory entry (TIFF 6.0, section 2), in host order
// once read.
struct IfdEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t value = 0;
};

}  // namespace lumquist
