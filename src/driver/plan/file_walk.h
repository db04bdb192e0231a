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
// With `lookAtArguments` (a run that may replace files: -w) every argument is
// looked at before the first file is read, one stat(2) each: the inputs of
// the run are the files there when it begins, and a folder named without -r
// is a folderWithoutRecursion item at once. Without it (and without
// `recursive`) no argument is looked at before its turn, so that a run over
// many files pays no stat for each: every argument is a file item without
// an identity, and one whose load fails is asked `unwalkedFolder`. Either
// way an argument that names nothing (yet) is a file item without an
// identity; its load reports it, unless an earlier file writes it first.
//
// A folder met in the walk that is `skipFolder` (the -o folder, by its
// identity) is passed over with all it holds, so that `-r -o DIR/OUT DIR` run
// again does not take the outputs of the run before; the expansion notes
// where it met it first. A folder argument is walked even when it is that
// folder, since it was named.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/plan/work_items.h"
#include "platform/folders.h"

namespace lumquist {

struct Expansion {
  WorkItems items;
  // The path by which the walk first met `skipFolder`, if it did.
  std::optional<std::string> skippedFolder;
};

// The arguments expanded in order, as described above. The walk reads the
// whole tree before it returns, so that the count of items is known before
// the first file is read and outputs written during the run are never taken.
Expansion expandArguments(std::span<const std::string_view> arguments, bool recursive, bool lookAtArguments,
                          std::optional<FileIdentity> skipFolder = std::nullopt);

// Whether a file item whose load failed stands for a folder argument without
// -r: it was not looked at before (no identity) and names a folder.
bool namesUnwalkedFolder(const WorkItem& item);

}  // namespace lumquist
