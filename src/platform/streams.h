#pragma once

// Standard output and standard error, written byte for byte.

#include <string_view>

namespace lumquist::platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of `text` to the stream `stream` (kStandardOutput,
// kStandardError, or another open descriptor), resuming after partial
// writes and interruptions, and waiting when it was left non-blocking.
// Returns 0, or the error (an errno value) of the write that failed.
int writeAll(int stream, std::string_view text);

// Whether the stream is a terminal.
bool isTerminal(int stream);

}  // namespace lumquist::platform
