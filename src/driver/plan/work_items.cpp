#include "driver/plan/work_items.h"

#include <cstring>
#include <utility>

#include "driver/plan/names.h"

namespace lumquist {

std::string WorkItem::path() const {
  std::string path;
  path.reserve(folder_->path.size() + nameSize_);
  path.append(folder_->path).append(name());
  return path;
}

std::string_view WorkItem::stem() const {
  if (kind_ != Kind::file) return {};  // a folder item writes nothing
  // The folder's path ends in a separator, so the base name lies in the name.
  return stemOf(name());
}

void WorkItem::setIdentity(std::optional<FileIdentity> identity) {
  hasIdentity_ = identity.has_value();
  identity_ = identity.value_or(FileIdentity{});
}

const WorkFolder& WorkItems::addFolder(std::string path, std::string subFolder) {
  return folders_.emplace_back(WorkFolder{std::move(path), std::move(subFolder)});
}

void WorkItems::add(const WorkFolder& folder, WorkItem::Kind kind, std::string_view name, int error,
                    std::optional<FileIdentity> identity) {
  if (size_ == blocks_.size() * kBlockItems) blocks_.push_back(std::make_unique<WorkItem[]>(kBlockItems));
  WorkItem& item = (*this)[size_];
  item.folder_ = &folder;
  item.name_ = keepName(name);
  // A name is a folder entry's or a command-line argument's, far below 4 GiB.
  item.nameSize_ = static_cast<std::uint32_t>(name.size());
  item.error_ = error;
  item.kind_ = kind;
  item.setIdentity(identity);
  ++size_;
}

void WorkItems::add(WorkItem::Kind kind, std::string_view path, std::string_view subFolder, int error,
                    std::optional<FileIdentity> identity) {
  // Arguments follow one another: they share one folder while their sub-folder does.
  if (folders_.empty() || !folders_.back().path.empty() || folders_.back().subFolder != subFolder) {
    addFolder("", std::string(subFolder));
  }
  add(folders_.back(), kind, path, error, identity);
}

const char* WorkItems::keepName(std::string_view name) {
  if (name.empty()) return "";
  if (name.size() > kNameBlock / 4) {
    // A long name gets a block of its own; the current one keeps its space.
    char* kept = longNames_.emplace_back(std::make_unique<char[]>(name.size())).get();
    std::memcpy(kept, name.data(), name.size());
    return kept;
  }
  if (name.size() > nameSpace_) {
    names_.push_back(std::make_unique<char[]>(kNameBlock));
    nameSpace_ = kNameBlock;
  }
  char* kept = names_.back().get() + (kNameBlock - nameSpace_);
  std::memcpy(kept, name.data(), name.size());
  nameSpace_ -= name.size();
  return kept;
}

}  // namespace lumquist
