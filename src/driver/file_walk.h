#pragma once

// The work of a run: the file arguments expanded, in order, into work items,
// and the output sub-folders those items write into.
//
// A file argument that is not a folder is one item, whatever its name, and
// its outputs go into the -o folder itself, as they always did. A folder
// argument is walked when `recursive` is set (-r):
// - the entries of a folder are taken in byte-wise name order, every run the
//   same, and each sub-folder is walked at its place in that order (so
//   "a/x.jpg" comes before "a.jpg", since "a" sorts before "a.jpg");
// - a regular file, or a symbolic link to one, whose name ends in ".jpg" or
//   ".jpeg" in any case is an item; so is such a name whose status cannot be
//   read (a dangling link), so that its load reports it rather than the walk
//   hiding it;
// - a symbolic link to a folder is not followed, and every other entry (other
//   names, FIFOs, devices, sockets) is passed over silently;
// - the folder argument contributes nothing to the output sub-folder:
//   DIR/x.jpg writes into the -o folder, DIR/sub/x.jpg into its "sub",
//   DIR/sub/deeper/x.jpg into "sub/deeper".
// A folder that cannot be opened or read becomes an unreadableFolder item at
// its place in the walk; what it held is not taken. A folder that is its own
// ancestor (a bind mount) is one as well, with ELOOP, and is not walked again.
// The folder argument itself is found by following links: naming a link to a
// folder on the command line walks the folder.
//
// Without `recursive` no argument is looked at before its turn, so that a run
// over many files pays no stat(2) for each: every argument is a file item
// without an identity, and one whose load fails is asked `unwalkedFolder`;
// a folder is then reported as the folderWithoutRecursion item it stands for.
// Both folder items count as files that could not be loaded.
//
// A folder met in the walk that is `skipFolder` (the -o folder, by device and
// inode) is passed over with all it holds, so that `-r -o DIR/OUT DIR` run
// again does not take the outputs of the run before; a folder argument is
// walked even when it is that folder, since it was named.

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/result_code.h>

namespace lumquist {

// A file or folder by device and inode: what stat(2) names once links are followed.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct WorkItem {
  enum class Kind : unsigned char {
    file,                    // load `path`
    folderWithoutRecursion,  // a folder argument without -r
    unreadableFolder,        // a folder of the walk that could not be read; `error` says why
  };

  Kind kind = Kind::file;
  std::string path;       // as shown in messages and as opened: the argument, or the walk's "DIR/sub/x.jpg"
  std::string subFolder;  // below the -o folder: "" for a file named directly, "sub" or "sub/deeper"
  std::string stem;       // the output base name
  int error = 0;          // unreadableFolder: the errno of the failed opendir, readdir or loop check
  // A file item's file, links followed, as found when a folder was walked or
  // an argument looked at for -r; empty when its status could not be read
  // (its load fails) or was not read (an argument without -r).
  std::optional<FileIdentity> identity = std::nullopt;
};

// Whether `name` ends in ".jpg" or ".jpeg", ASCII letters in any case.
bool hasJpegSuffix(std::string_view name);

// The arguments expanded in order, as described above. The walk reads the
// whole tree before it returns, so that the count of items is known before
// the first file is read and outputs written during the run are never taken.
std::vector<WorkItem> expandArguments(std::span<const std::string_view> arguments, bool recursive,
                                      std::optional<FileIdentity> skipFolder = std::nullopt);

// The folderWithoutRecursion item that a file item whose load failed stands
// for, when it was not looked at before (no identity) and names a folder.
std::optional<WorkItem> unwalkedFolder(const WorkItem& item);

// Replaces the contents of `folder` with the folder an item's outputs go
// into: `outputDirectory` unchanged when `subFolder` is empty, otherwise
// `outputDirectory`, '/' and `subFolder` (a trailing separator on the
// directory is kept, as formatOutputPath keeps it).
void formatOutputFolder(std::string& folder, std::string_view outputDirectory, std::string_view subFolder);

// Creates output sub-folders as outputs are about to be written into them,
// so that a folder whose files all fail to load, or a --list run, leaves no
// empty folder behind. One per worker: it remembers the sub-folder it last
// made sure of, and a walk hands it the items of one folder one after the
// other, so a run costs about one mkdir per folder.
class OutputFolders {
 public:
  // Makes sure `outputDirectory`/`subFolder` exists, creating each missing
  // component of `subFolder` with mode 0777 less the umask; `outputDirectory`
  // itself is never created, and an empty `subFolder` needs nothing. A
  // component that already exists is fine (whatever it is: a save into a
  // component that is not a folder fails and reports itself). Returns 0, or
  // ERR_CANT_OPEN with errno set by the mkdir that failed.
  ResultCode ensure(std::string_view outputDirectory, std::string_view subFolder);

 private:
  std::string known_;  // the last sub-folder found or made, below knownIn_
  std::string knownIn_;
  std::string path_;  // reused for every mkdir
};

// Standard-output lines of a folder item, appended where a load failure's go:
//   folderWithoutRecursion: "Skipping folder (use -r to walk it): DIR"
//   unreadableFolder:       "Can't read the folder: REASON", then
//                           "Error reading folder, skipping: DIR"
// each with a line end; REASON is the system's text for `error`. Nothing for a file item.
void appendFolderReport(std::string& out, const WorkItem& item);

// The folder item's problem in a few words, for the listing's error field:
// "Is a folder (use -r to walk it)" or "Can't read the folder: REASON".
std::string folderProblem(const WorkItem& item);

}  // namespace lumquist
