#include "driver/plan/names.h"

namespace lumquist {

std::string_view baseName(std::string_view argument) { return baseName(argument, platform::hostPathStyle()); }

std::string_view stemOf(std::string_view argument) { return stemOf(argument, platform::hostPathStyle()); }

char hostSeparator() { return platform::pathSeparator(platform::hostPathStyle()); }

void appendSeparator(std::string& folder) { appendSeparator(folder, platform::hostPathStyle()); }

void appendFolded(std::string& out, std::string_view text) { out.append(platform::foldedName(text)); }

std::string folded(std::string_view text) { return platform::foldedName(text); }

}  // namespace lumquist
