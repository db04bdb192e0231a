#include "driver/plan/input_files.h"

#include <algorithm>
#include <string>

namespace lumquist {

InputFiles::InputFiles(const WorkItems& items) {
  files_.reserve(items.size());
  for (const WorkItem& item : items) {
    if (item.kind() == WorkItem::Kind::file && item.identity()) files_.push_back(*item.identity());
  }
  std::sort(files_.begin(), files_.end());
  files_.erase(std::unique(files_.begin(), files_.end()), files_.end());
}

bool InputFiles::contains(const FileIdentity& file) const {
  return std::binary_search(files_.begin(), files_.end(), file);
}

bool InputFiles::wouldReplace(const OutputTarget& target) const {
  const std::string path(target.path);
  platform::FileStatus entry;
  // Gone meanwhile: the save then replaces nothing.
  if (platform::statusOf(path, false, entry) != 0) return false;
  if (contains(entry.identity)) return true;
  platform::FileStatus linked;
  return entry.type == platform::FileType::link && platform::statusOf(path, true, linked) == 0 &&
         contains(linked.identity);
}

bool replacesNoInput(const OutputTarget& target, const void* inputs) {
  return !static_cast<const InputFiles*>(inputs)->wouldReplace(target);
}

}  // namespace lumquist
