#pragma once

// How the host's paths separate folders.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumquist::platform {

// POSIX separates folders with '/' only. Windows joins them with '\\' and
// takes '/' too, and a path may begin with a drive, "X:", which a name
// follows without a separator ("Z:DCP_0042.JPG").
enum class PathStyle { posix, windows };

PathStyle hostPathStyle();

// The separator the style joins folders with.
constexpr char pathSeparator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

constexpr bool isPathSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

// Where the last name of `path` begins: behind its last separator, or on
// Windows behind a leading drive; 0 when neither is there.
constexpr std::size_t nameStart(std::string_view path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isPathSeparator(path[i - 1], style)) return i;
  }
  const bool drive = style == PathStyle::windows && path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? 2 : 0;
}

// Whether `path` is a drive alone ("D:"), which names that drive's current
// folder, not its root: a name follows it without a separator ("D:x").
constexpr bool isBareDrive(std::string_view path, PathStyle style) {
  return path.size() == 2 && nameStart(path, style) == 2;
}

// `name` as a key the host's file systems compare names by: two names with
// one key may be one file. POSIX folds ASCII letters, as a camera card's FAT
// or exFAT folds them; Windows every letter to its capital, as NTFS does.
std::string foldedName(std::string_view name);

}  // namespace lumquist::platform
