#pragma once

// A C stream over bytes held in memory, for readers written against stdio.

#include <cstdint>
#include <cstdio>
#include <span>

namespace lumquist::platform {

// A stream that reads `bytes` (which must outlive it) from their first byte,
// to be closed with std::fclose; null when none can be had.
std::FILE* openMemoryStream(std::span<const std::uint8_t> bytes);

}  // namespace lumquist::platform
