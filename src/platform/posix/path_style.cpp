#include "platform/path_style.h"

namespace lumquist::platform {

PathStyle hostPathStyle() { return PathStyle::posix; }

std::string foldedName(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace lumquist::platform
