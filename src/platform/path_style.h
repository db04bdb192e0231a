#pragma once

// How the host's paths separate folders.

#include <string>
#include <string_view>

namespace lumquist::platform {

// POSIX separates folders with '/' only; Windows with '\\'.
enum class PathStyle { posix, windows };

PathStyle hostPathStyle();

constexpr char pathSeparator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

// `folder` and `name` with one separator between them (none more when the
// folder ends with one already).
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace lumquist::platform
