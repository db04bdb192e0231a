#pragma once

// Names in a run: the base name and stem of a file argument, and names
// compared as the output folder's file system may compare them.
//
// A file argument's base name is the part behind its last folder separator
// (platform/path_style.h); its stem is the base name up to, not including,
// the base name's last '.'. Folders and outputs are joined with the host's
// separator, pathSeparator(hostPathStyle()).
//
// Output names are compared as the output folder's file system may compare
// them (platform::foldedName): a camera card, FAT or exFAT, folds ASCII
// letters, so that there "DCP_0001" and "dcp_0001" are one name; NTFS folds
// every letter. Every comparison of names in the driver goes through
// folded() and appendFolded(), so that they agree. The constexpr helpers
// below fold ASCII only, for the fixed suffixes the walk takes.

#include <string>
#include <string_view>

#include "platform/path_style.h"

namespace lumquist {

using platform::PathStyle;

// The part of `argument` behind its last separator (on Windows '\\' or '/',
// or a leading drive "X:"); the whole argument when it holds none.
constexpr std::string_view baseName(std::string_view argument, PathStyle style) {
  return argument.substr(platform::nameStart(argument, style));
}
std::string_view baseName(std::string_view argument);  // in the host's style

// The base name up to its last '.', or the whole base name without one
// (".jpg" gives the empty stem, "photo.tar.jpg" gives "photo.tar").
constexpr std::string_view stemOf(std::string_view argument, PathStyle style) {
  const std::string_view base = baseName(argument, style);
  return base.substr(0, base.rfind('.'));
}
std::string_view stemOf(std::string_view argument);  // in the host's style

// The host's separator, for joining a folder and a name.
char hostSeparator();

// Appends to `folder` what joins it to a name that follows: the separator,
// even behind one already there, but nothing behind a drive alone ("D:"
// takes "D:x", in that drive's current folder; "D:\x" would be its root).
constexpr void appendSeparator(std::string& folder, PathStyle style) {
  if (!platform::isBareDrive(folder, style)) folder.push_back(platform::pathSeparator(style));
}
void appendSeparator(std::string& folder);  // in the host's style

constexpr char foldedChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` as the key names are compared by, appended to `out`.
void appendFolded(std::string& out, std::string_view text);
std::string folded(std::string_view text);

// Whether `name` ends in `lowerSuffix` (given folded), letters in any case.
constexpr bool endsWithFolded(std::string_view name, std::string_view lowerSuffix) {
  if (name.size() < lowerSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (foldedChar(tail[i]) != lowerSuffix[i]) return false;
  }
  return true;
}

// Whether `name` ends in ".jpg" or ".jpeg", letters in any case.
constexpr bool hasJpegSuffix(std::string_view name) {
  return endsWithFolded(name, ".jpg") || endsWithFolded(name, ".jpeg");
}

}  // namespace lumquist
