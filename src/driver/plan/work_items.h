#pragma once

// The work items of a run, packed: a tree of a million photos is a million
// items, all held before the first file is read, so an item keeps only its
// name and a pointer to what its folder's items share (the folder's path and
// output sub-folder), and the names live in blocks of the store that owns
// the items. An item's path is its folder's path and its name; its stem is
// found from the name when asked.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace lumquist {

using platform::FileIdentity;

// What the items of one folder share.
struct WorkFolder {
  std::string path;       // joined in front of each item's name: "DIR/sub/", or "" for arguments
  std::string subFolder;  // below the -o folder: "" for a file named directly, "sub" or "sub/deeper"
};

class WorkItem {
 public:
  enum class Kind : unsigned char {
    file,                    // load `path()`
    folderWithoutRecursion,  // a folder argument without -r
    unreadableFolder,        // a folder of the walk that could not be read; `error()` says why
  };

  Kind kind() const { return kind_; }
  // As shown in messages and as opened: the argument, or the walk's "DIR/sub/x.jpg".
  std::string path() const;
  std::string_view subFolder() const { return folder_->subFolder; }
  // The output base name: the path's base name up to its last '.'; empty
  // for a folder item.
  std::string_view stem() const;
  // unreadableFolder: the errno of the failed opendir, readdir or loop check.
  int error() const { return error_; }
  // A file item's file, links followed, as found when its argument was
  // looked at or its folder walked; empty when there was nothing to find
  // (its load fails, unless an earlier file writes it).
  std::optional<FileIdentity> identity() const {
    return hasIdentity_ ? std::optional<FileIdentity>(identity_) : std::nullopt;
  }
  void setIdentity(std::optional<FileIdentity> identity);

 private:
  friend class WorkItems;
  std::string_view name() const { return {name_, nameSize_}; }

  const WorkFolder* folder_ = nullptr;
  const char* name_ = nullptr;  // in the store's name blocks
  FileIdentity identity_{};
  std::uint32_t nameSize_ = 0;
  int error_ = 0;
  Kind kind_ = Kind::file;
  bool hasIdentity_ = false;
};

// The items of a run in order, with their folders and names. Moving the
// store keeps every item, folder and name where it was; it is not copied.
class WorkItems {
 public:
  WorkItems() = default;
  WorkItems(WorkItems&&) noexcept = default;
  WorkItems& operator=(WorkItems&&) noexcept = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const WorkItem& operator[](std::size_t i) const { return blocks_[i / kBlockItems][i % kBlockItems]; }
  WorkItem& operator[](std::size_t i) { return blocks_[i / kBlockItems][i % kBlockItems]; }

  class const_iterator {
   public:
    using value_type = WorkItem;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const WorkItems* items, std::size_t at) : items_(items), at_(at) {}
    const WorkItem& operator*() const { return (*items_)[at_]; }
    const WorkItem* operator->() const { return &(*items_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const WorkItems* items_ = nullptr;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  // A folder whose items follow: `path` is joined in front of their names
  // as it is, so it ends in what joins it to a name (a separator).
  const WorkFolder& addFolder(std::string path, std::string subFolder);
  // An item named `name` in `folder` (one of this store's).
  void add(const WorkFolder& folder, WorkItem::Kind kind, std::string_view name, int error = 0,
           std::optional<FileIdentity> identity = std::nullopt);
  // An item whose path is given whole, writing into `subFolder`.
  void add(WorkItem::Kind kind, std::string_view path, std::string_view subFolder, int error = 0,
           std::optional<FileIdentity> identity = std::nullopt);

 private:
  static constexpr std::size_t kBlockItems = 1024;
  static constexpr std::size_t kNameBlock = 32 * 1024;

  const char* keepName(std::string_view name);

  std::vector<std::unique_ptr<WorkItem[]>> blocks_;
  std::size_t size_ = 0;
  std::deque<WorkFolder> folders_;
  std::vector<std::unique_ptr<char[]>> names_;  // blocks of kNameBlock bytes
  std::size_t nameSpace_ = 0;                    // free bytes at the end of names_.back()
  std::vector<std::unique_ptr<char[]>> longNames_;
};

}  // namespace lumquist
