#include "driver/paths.h"

namespace lumquist {

void formatOutputPath(std::string& path, std::string_view directory, std::string_view stem,
                      std::string_view suffix, PathStyle style) {
  path.clear();
  path.reserve(directory.size() + 1 + stem.size() + suffix.size());
  path.append(directory);
  path.push_back(pathSeparator(style));
  path.append(stem);
  path.append(suffix);
}

}  // namespace lumquist
