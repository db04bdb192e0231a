#pragma once

// C streams for the readers written against stdio: over bytes held in
// memory, or over a file named as every path inside the program is, in UTF-8.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace lumquist::platform {

// A stream that reads `bytes` (which must outlive it) from their first byte,
// to be closed with std::fclose; null when none can be had.
std::FILE* openMemoryStream(std::span<const std::uint8_t> bytes);

// A stream that reads the file at `path` in binary, to be closed with
// std::fclose; null when it cannot be opened.
std::FILE* openFileStream(const std::string& path);

}  // namespace lumquist::platform
