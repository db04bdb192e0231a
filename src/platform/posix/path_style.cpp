#include "platform/path_style.h"

namespace lumquist::platform {

PathStyle hostPathStyle() { return PathStyle::posix; }

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

}  // namespace lumquist::platform
