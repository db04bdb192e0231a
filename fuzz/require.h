#pragma once

// A fuzz target's checks of what must hold for every input: a violation
// aborts, so libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}
