#pragma once

// The addresses of a layer's functions, kept so that the linker must find
// each one.

#include <initializer_list>

namespace lumquist::layer_api {

template <class Pointer>
const void* address(Pointer function) {
  return reinterpret_cast<const void*>(function);
}

// 0 when every address is set; the program's exit status.
inline int used(std::initializer_list<const void*> addresses) {
  int missing = 0;
  for (const void* volatile a : addresses) missing += a == nullptr ? 1 : 0;
  return missing;
}

}  // namespace lumquist::layer_api
