#pragma once

// Output names: the platform layer between file arguments and output paths.
//
// A file argument's base name is the part behind its last directory
// separator; its stem is the base name up to, not including, the base
// name's last '.'. An output path is the output directory exactly as the
// user gave it, one separator, the stem and the output's suffix: a trailing
// separator on the directory is kept ("out/" gives "out//photo_p.jpg").

#include <string>
#include <string_view>

namespace lumquist {

// POSIX separates directories with '/' only; Windows with '\\' only.
enum class PathStyle { posix, windows };

#ifdef _WIN32
inline constexpr PathStyle kHostPathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kHostPathStyle = PathStyle::posix;
#endif

constexpr char pathSeparator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

// The part of `argument` behind its last separator; the whole argument when
// it holds none.
constexpr std::string_view baseName(std::string_view argument, PathStyle style = kHostPathStyle) {
  const std::size_t cut = argument.rfind(pathSeparator(style));
  return cut == std::string_view::npos ? argument : argument.substr(cut + 1);
}

// The base name up to its last '.', or the whole base name without one
// (".jpg" gives the empty stem, "photo.tar.jpg" gives "photo.tar").
constexpr std::string_view stemOf(std::string_view argument, PathStyle style = kHostPathStyle) {
  const std::string_view base = baseName(argument, style);
  return base.substr(0, base.rfind('.'));
}

// Replaces the contents of `path` with directory, separator, stem and
// suffix. The string is reused so that a run over many files does not
// allocate a path per output.
void formatOutputPath(std::string& path, std::string_view directory, std::string_view stem,
                      std::string_view suffix, PathStyle style = kHostPathStyle);

}  // namespace lumquist
