#pragma once

// Standard output of the driver. Everything goes through stdio's one stdout
// buffer, so the messages keep their order and a run over many files costs
// no system call per line.

#include <cstdio>
#include <string_view>

namespace lumquist {

inline void writeOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace lumquist
