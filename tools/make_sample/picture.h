#pragma once

// A generated landscape at dusk: sky, sun, ridges, a lake that mirrors them,
// and a little grain. The seed moves the ridges, the sun and the grain.

#include <cstdint>
#include <vector>

namespace lumquist::sample {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
};

Picture paintLandscape(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// Box-filtered reduction to width x height.
Picture scaleDown(const Picture& from, std::uint32_t width, std::uint32_t height);

}  // namespace lumquist::sample
