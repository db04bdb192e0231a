#pragma once

// Baseline JPEG encoding of an RGB picture through libjpeg.

#include <cstdint>
#include <vector>

#include "picture.h"

namespace lumquist::sample {

// The complete JPEG file; no JFIF APP0 unless `jfif`; chroma at half
// resolution unless `fullChroma`. Exits the program with a message when
// libjpeg fails.
std::vector<std::uint8_t> encodeJpeg(const Picture& picture, int quality, bool jfif, bool fullChroma = false);

}  // namespace lumquist::sample
