#pragma once

// The library's headers are C++20 (std::span, std::endian and defaulted
// comparisons among what they use): under an older standard, one clear
// error rather than a page of them.
#if defined(_MSVC_LANG) ? _MSVC_LANG < 202002L : __cplusplus < 202002L
#error "lumquist's headers need C++20 or later (for example -std=c++20)"
// A missing include is fatal for every compiler: nothing after it is compiled.
#include "lumquist: stopped, C++20 is needed"
#endif
