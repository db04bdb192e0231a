#include "driver/input_files.h"

#include <algorithm>

namespace lumquist {

void InputFiles::learn() const {
  files_.reserve(items_.size());
  for (const WorkItem& item : items_) {
    if (item.kind != WorkItem::Kind::file) continue;
    if (item.identity) {
      files_.emplace_back(item.identity->device, item.identity->inode);
    } else if (struct stat status {}; ::stat(item.path.c_str(), &status) == 0) {
      files_.emplace_back(status.st_dev, status.st_ino);
    }
  }
  std::sort(files_.begin(), files_.end());
  files_.erase(std::unique(files_.begin(), files_.end()), files_.end());
}

bool InputFiles::contains(const struct stat& file) const {
  return std::binary_search(files_.begin(), files_.end(), std::make_pair(file.st_dev, file.st_ino));
}

bool InputFiles::wouldReplace(const std::string& path, const struct stat& entry) const {
  std::call_once(learned_, [this] { learn(); });
  if (contains(entry)) return true;
  struct stat target {};
  return S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &target) == 0 && contains(target);
}

bool replacesNoInput(const OutputTarget& target, const void* inputs) {
  const std::string path(target.path);
  struct stat entry {};
  // Gone meanwhile: the save then replaces nothing.
  if (lstat(path.c_str(), &entry) != 0) return true;
  return !static_cast<const InputFiles*>(inputs)->wouldReplace(path, entry);
}

}  // namespace lumquist
