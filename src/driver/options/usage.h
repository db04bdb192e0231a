#pragma once

#include <string_view>

namespace lumquist {

// The banner and the usage text, every line ending in a line end.
std::string_view usageText();

// "lumquist" and the version, one line.
std::string_view versionText();

}  // namespace lumquist
