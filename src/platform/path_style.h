#pragma once

// How the host's paths separate folders.

namespace lumquist::platform {

// POSIX separates folders with '/' only; Windows with '\\'.
enum class PathStyle { posix, windows };

PathStyle hostPathStyle();

constexpr char pathSeparator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

}  // namespace lumquist::platform
