#include "driver/file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "driver/paths.h"

namespace lumquist {

namespace {

constexpr std::string_view kFolderWithoutRecursionLine = "Skipping folder (use -r to walk it): ";
constexpr std::string_view kFolderWithoutRecursionProblem = "Is a folder (use -r to walk it)";
constexpr std::string_view kUnreadableFolderProblem = "Can't read the folder: ";
constexpr std::string_view kUnreadableFolderLine = "Error reading folder, skipping: ";

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWithFolded(std::string_view name, std::string_view lowerSuffix) {
  if (name.size() < lowerSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - lowerSuffix.size());
  return std::equal(tail.begin(), tail.end(), lowerSuffix.begin(),
                    [](char a, char b) { return asciiLower(a) == b; });
}

FileIdentity identityOf(const struct stat& status) { return FileIdentity{status.st_dev, status.st_ino}; }

struct Entry {
  std::string name;
  bool folder = false;  // a real folder, to be walked; otherwise a JPEG name to be taken
  std::optional<FileIdentity> identity;  // of a file to be taken, when its status could be read
};

// readFolder's answer for the folder not to be walked.
constexpr int kSkipped = -1;

// Closes the stream on every path out of readFolder.
struct FolderStream {
  DIR* dir;
  ~FolderStream() {
    if (dir != nullptr) closedir(dir);
  }
};

// What to do with one entry, from its type: whether it is a real folder, a
// file to take (a regular file, a link to one, or an entry whose status
// cannot be read), or neither. A file to take gets its identity, links
// followed, when its status can be read.
enum class EntryUse { skip, walk, take };

EntryUse classify(int dirFd, const dirent& entry, bool jpegName, std::optional<FileIdentity>& identity) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat status {};
    if (fstatat(dirFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return jpegName ? EntryUse::take : EntryUse::skip;
    if (S_ISDIR(status.st_mode)) return EntryUse::walk;
    if (!jpegName) return EntryUse::skip;
    if (S_ISREG(status.st_mode)) {
      identity = identityOf(status);
      return EntryUse::take;
    }
    if (!S_ISLNK(status.st_mode)) return EntryUse::skip;
    type = DT_LNK;
  }
  if (type == DT_DIR) return EntryUse::walk;
  if (!jpegName || (type != DT_REG && type != DT_LNK)) return EntryUse::skip;
  // A file, or a link: taken when it leads to a regular file, or nowhere that can be read.
  struct stat target {};
  if (fstatat(dirFd, entry.d_name, &target, 0) != 0) return EntryUse::take;
  if (!S_ISREG(target.st_mode)) return type == DT_REG ? EntryUse::take : EntryUse::skip;
  identity = identityOf(target);
  return EntryUse::take;
}

class Walker {
 public:
  Walker(std::vector<WorkItem>& items, std::optional<FileIdentity> skipFolder)
      : items_(items), skipFolder_(skipFolder) {}

  void walk(const std::string& path, const std::string& subFolder) {
    std::vector<Entry> entries;
    FileIdentity id{};
    // The folder argument itself (no ancestors yet) is walked whatever it is.
    const FileIdentity* skip = ancestors_.empty() || !skipFolder_ ? nullptr : &*skipFolder_;
    const int error = readFolder(path, skip, entries, id);
    if (error == kSkipped) return;
    if (error != 0) {
      items_.push_back(WorkItem{WorkItem::Kind::unreadableFolder, path, subFolder, "", error});
      return;
    }
    if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
      items_.push_back(WorkItem{WorkItem::Kind::unreadableFolder, path, subFolder, "", ELOOP});
      return;
    }
    ancestors_.push_back(id);
    // std::string compares as unsigned bytes: the order is the same in every locale.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    const bool endsWithSeparator = !path.empty() && path.back() == '/';
    for (const Entry& entry : entries) {
      std::string entryPath = path;
      if (!endsWithSeparator) entryPath.push_back('/');
      entryPath.append(entry.name);
      if (entry.folder) {
        walk(entryPath, subFolder.empty() ? entry.name : subFolder + "/" + entry.name);
      } else {
        std::string stem(stemOf(entry.name));
        items_.push_back(
            WorkItem{WorkItem::Kind::file, std::move(entryPath), subFolder, std::move(stem), 0, entry.identity});
      }
    }
    ancestors_.pop_back();
  }

 private:
  // The folder's walkable entries, unsorted. Returns 0, kSkipped when the
  // folder is `skip` (when not null), or the errno of the failure; on failure `entries` may
  // hold some of them.
  static int readFolder(const std::string& path, const FileIdentity* skip, std::vector<Entry>& entries,
                        FileIdentity& id) {
    FolderStream stream{opendir(path.c_str())};
    if (stream.dir == nullptr) return errno;
    const int fd = dirfd(stream.dir);
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    id = identityOf(status);
    if (skip != nullptr && *skip == id) return kSkipped;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(stream.dir);
      if (entry == nullptr) return errno;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::optional<FileIdentity> identity;
      const EntryUse use = classify(fd, *entry, hasJpegSuffix(name), identity);
      if (use != EntryUse::skip) entries.push_back(Entry{std::string(name), use == EntryUse::walk, identity});
    }
  }

  std::vector<WorkItem>& items_;
  const std::optional<FileIdentity> skipFolder_;
  std::vector<FileIdentity> ancestors_;  // the folders being walked, outermost first
};

std::string errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

bool hasJpegSuffix(std::string_view name) { return endsWithFolded(name, ".jpg") || endsWithFolded(name, ".jpeg"); }

std::vector<WorkItem> expandArguments(std::span<const std::string_view> arguments, bool recursive,
                                      std::optional<FileIdentity> skipFolder) {
  std::vector<WorkItem> items;
  items.reserve(arguments.size());
  Walker walker(items, skipFolder);
  for (const std::string_view argument : arguments) {
    std::string path(argument);
    std::optional<FileIdentity> identity;
    if (recursive) {
      struct stat status {};
      const bool known = stat(path.c_str(), &status) == 0;
      if (known && S_ISDIR(status.st_mode)) {
        walker.walk(path, "");
        continue;
      }
      if (known) identity = identityOf(status);
    }
    // Everything else is loaded as it always was; a load failure reports it.
    std::string stem(stemOf(argument));
    items.push_back(WorkItem{WorkItem::Kind::file, std::move(path), "", std::move(stem), 0, identity});
  }
  return items;
}

std::optional<WorkItem> unwalkedFolder(const WorkItem& item) {
  struct stat status {};
  if (item.kind != WorkItem::Kind::file || item.identity || stat(item.path.c_str(), &status) != 0 ||
      !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return WorkItem{WorkItem::Kind::folderWithoutRecursion, item.path, "", "", 0};
}

void formatOutputFolder(std::string& folder, std::string_view outputDirectory, std::string_view subFolder) {
  folder.assign(outputDirectory);
  if (subFolder.empty()) return;
  folder.push_back('/');
  folder.append(subFolder);
}

ResultCode OutputFolders::ensure(std::string_view outputDirectory, std::string_view subFolder) {
  if (subFolder.empty() || (subFolder == known_ && outputDirectory == knownIn_)) return RESULT_OK;
  formatOutputFolder(path_, outputDirectory, subFolder);
  if (mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST) {
    if (errno != ENOENT) return ERR_CANT_OPEN;
    // A parent is missing: make each component from the top down.
    const std::size_t subStart = path_.size() - subFolder.size();
    for (std::size_t cut = path_.find('/', subStart); cut != std::string::npos; cut = path_.find('/', cut + 1)) {
      path_[cut] = '\0';
      const bool made = mkdir(path_.c_str(), 0777) == 0 || errno == EEXIST;
      path_[cut] = '/';
      if (!made) return ERR_CANT_OPEN;
    }
    if (mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST) return ERR_CANT_OPEN;
  }
  known_.assign(subFolder);
  knownIn_.assign(outputDirectory);
  return RESULT_OK;
}

void appendFolderReport(std::string& out, const WorkItem& item) {
  switch (item.kind) {
    case WorkItem::Kind::file: return;
    case WorkItem::Kind::folderWithoutRecursion:
      out.append(kFolderWithoutRecursionLine);
      break;
    case WorkItem::Kind::unreadableFolder:
      out.append(folderProblem(item));
      out.push_back('\n');
      out.append(kUnreadableFolderLine);
      break;
  }
  out.append(item.path);
  out.push_back('\n');
}

std::string folderProblem(const WorkItem& item) {
  switch (item.kind) {
    case WorkItem::Kind::file: break;
    case WorkItem::Kind::folderWithoutRecursion: return std::string(kFolderWithoutRecursionProblem);
    case WorkItem::Kind::unreadableFolder: return std::string(kUnreadableFolderProblem) + errorText(item.error);
  }
  return {};
}

}  // namespace lumquist
