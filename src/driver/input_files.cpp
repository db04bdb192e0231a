#include "driver/input_files.h"

#include <algorithm>

namespace lumquist {

void InputFiles::seal() {
  std::sort(files_.begin(), files_.end());
  files_.erase(std::unique(files_.begin(), files_.end()), files_.end());
}

bool InputFiles::contains(const struct stat& file) const {
  return std::binary_search(files_.begin(), files_.end(), std::make_pair(file.st_dev, file.st_ino));
}

bool InputFiles::wouldReplace(const std::string& path, const struct stat& entry) const {
  if (contains(entry)) return true;
  struct stat target {};
  return S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &target) == 0 && contains(target);
}

bool replacesNoInput(const std::string& path, const void* inputs) {
  struct stat entry {};
  // Gone meanwhile: the save then replaces nothing.
  if (lstat(path.c_str(), &entry) != 0) return true;
  return !static_cast<const InputFiles*>(inputs)->wouldReplace(path, entry);
}

}  // namespace lumquist
