#include "driver/plan/names.h"

namespace lumquist {

std::string_view baseName(std::string_view argument) { return baseName(argument, platform::hostPathStyle()); }

std::string_view stemOf(std::string_view argument) { return stemOf(argument, platform::hostPathStyle()); }

char hostSeparator() { return platform::pathSeparator(platform::hostPathStyle()); }

void appendFolded(std::string& out, std::string_view text) {
  for (const char c : text) out.push_back(foldedChar(c));
}

std::string folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendFolded(out, text);
  return out;
}

}  // namespace lumquist
