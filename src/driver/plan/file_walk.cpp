#include "driver/plan/file_walk.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "driver/plan/names.h"
#include "platform/path_style.h"

namespace lumquist {

namespace {


using platform::FileStatus;
using platform::FileType;
using platform::FolderEntry;
using platform::FolderReader;

struct Entry {
  std::string name;
  bool folder = false;  // a real folder, to be walked; otherwise a JPEG name to be taken
  std::optional<FileIdentity> identity;  // of a file to be taken, when its status could be read
};

// readFolder's answer for the folder not to be walked.
constexpr int kSkipped = -1;

// What to do with one entry, from its type: whether it is a real folder, a
// file to take (a regular file, a link to one, or an entry whose status
// cannot be read), or neither. A file to take gets its identity, links
// followed, when its status can be read.
enum class EntryUse { skip, walk, take };

EntryUse classify(const FolderReader& folder, const FolderEntry& entry, bool jpegName,
                  std::optional<FileIdentity>& identity) {
  const std::string name(entry.name);
  std::optional<FileType> type = entry.type;
  if (!type) {
    FileStatus status;
    if (folder.statusOf(name, false, status) != 0) return jpegName ? EntryUse::take : EntryUse::skip;
    type = status.type;
    if (status.type == FileType::regular && jpegName) {
      identity = status.identity;
      return EntryUse::take;
    }
  }
  if (*type == FileType::folder) return EntryUse::walk;
  if (!jpegName || (*type != FileType::regular && *type != FileType::link)) return EntryUse::skip;
  // A file, or a link: taken when it leads to a regular file, or nowhere that can be read.
  FileStatus target;
  if (folder.statusOf(name, true, target) != 0) return EntryUse::take;
  if (target.type != FileType::regular) return *type == FileType::regular ? EntryUse::take : EntryUse::skip;
  identity = target.identity;
  return EntryUse::take;
}

class Walker {
 public:
  Walker(Expansion& out, std::optional<FileIdentity> skipFolder) : out_(out), skipFolder_(skipFolder) {}

  void walk(const std::string& path, const std::string& subFolder) {
    std::vector<Entry> entries;
    FileIdentity id{};
    // The folder argument itself (no ancestors yet) is walked whatever it is.
    const FileIdentity* skip = ancestors_.empty() || !skipFolder_ ? nullptr : &*skipFolder_;
    const int error = readFolder(path, skip, entries, id);
    if (error == kSkipped) {
      if (!out_.skippedFolder) out_.skippedFolder = path;
      return;
    }
    if (error != 0) {
      out_.items.add(WorkItem::Kind::unreadableFolder, path, subFolder, error);
      return;
    }
    if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
      out_.items.add(WorkItem::Kind::unreadableFolder, path, subFolder, ELOOP);
      return;
    }
    ancestors_.push_back(id);
    // std::string compares as unsigned bytes: the order is the same in every locale.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    const char separator = hostSeparator();
    std::string prefix = path;
    if (prefix.empty() || !platform::isPathSeparator(prefix.back(), platform::hostPathStyle())) {
      appendSeparator(prefix);
    }
    // The folder's files share one record, made once one is met.
    const WorkFolder* files = nullptr;
    for (const Entry& entry : entries) {
      if (entry.folder) {
        walk(prefix + entry.name, subFolder.empty() ? entry.name : subFolder + separator + entry.name);
        // The items after a sub-folder's follow its own.
        files = nullptr;
      } else {
        if (files == nullptr) files = &out_.items.addFolder(prefix, subFolder);
        out_.items.add(*files, WorkItem::Kind::file, entry.name, 0, entry.identity);
      }
    }
    ancestors_.pop_back();
  }

 private:
  // The folder's walkable entries, unsorted. Returns 0, kSkipped when the
  // folder is `skip` (when not null), or the errno of the failure; on
  // failure `entries` may hold some of them.
  static int readFolder(const std::string& path, const FileIdentity* skip, std::vector<Entry>& entries,
                        FileIdentity& id) {
    FolderReader folder;
    if (const int error = folder.open(path); error != 0) return error;
    id = folder.identity();
    if (skip != nullptr && *skip == id) return kSkipped;
    FolderEntry entry;
    int error = 0;
    while (folder.next(entry, error)) {
      std::optional<FileIdentity> identity;
      const EntryUse use = classify(folder, entry, hasJpegSuffix(entry.name), identity);
      if (use != EntryUse::skip) entries.push_back(Entry{std::string(entry.name), use == EntryUse::walk, identity});
    }
    return error;
  }

  Expansion& out_;
  const std::optional<FileIdentity> skipFolder_;
  std::vector<FileIdentity> ancestors_;  // the folders being walked, outermost first
};

// Looks at arguments in turn, by name in their folder: a run over a folder's
// files names one folder a thousand times, and the system then walks its
// path once, not once a file. An argument without a name of its own ("dir/",
// "/") is looked at by its whole path.
class ArgumentLooker {
 public:
  int statusOf(const std::string& path, FileStatus& out) {
    const platform::PathStyle style = platform::hostPathStyle();
    const std::size_t at = platform::nameStart(path, style);
    const std::string_view name = std::string_view(path).substr(at);
    if (name.empty() || name == "." || name == "..") return platform::statusOf(path, true, out);
    if (at == 0) return lookIn(".", name, path, out);
    // Behind a drive alone ("Z:x"): the drive's current folder, the system's to find.
    if (!platform::isPathSeparator(path[at - 1], style)) return platform::statusOf(path, true, out);
    return lookIn(std::string_view(path).substr(0, at == 1 ? 1 : at - 1), name, path, out);
  }

 private:
  int lookIn(std::string_view folder, std::string_view name, const std::string& path, FileStatus& out) {
    if (!folder_.isOpen() || folder != folderPath_) {
      folderPath_.assign(folder);
      if (folder_.open(folderPath_) != 0) return platform::statusOf(path, true, out);
    }
    return folder_.statusOf(std::string(name), true, out);
  }

  platform::FolderHandle folder_;
  std::string folderPath_;
};

}  // namespace

Expansion expandArguments(std::span<const std::string_view> arguments, bool recursive, bool lookAtArguments,
                          std::optional<FileIdentity> skipFolder) {
  Expansion out;
  Walker walker(out, skipFolder);
  ArgumentLooker looker;
  for (const std::string_view argument : arguments) {
    std::string path(argument);
    FileStatus status;
    const bool known = (recursive || lookAtArguments) && looker.statusOf(path, status) == 0;
    if (known && status.type == FileType::folder) {
      if (recursive) {
        walker.walk(path, "");
      } else {
        out.items.add(WorkItem::Kind::folderWithoutRecursion, path, "");
      }
      continue;
    }
    // Everything else is loaded as it always was; a load failure reports it.
    std::optional<FileIdentity> identity;
    if (known) identity = status.identity;
    out.items.add(WorkItem::Kind::file, path, "", 0, identity);
  }
  return out;
}

bool namesUnwalkedFolder(const WorkItem& item) {
  FileStatus status;
  return item.kind() == WorkItem::Kind::file && !item.identity() && platform::statusOf(item.path(), true, status) == 0 &&
         status.type == FileType::folder;
}

}  // namespace lumquist
