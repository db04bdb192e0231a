#pragma once

// The lines of a work item that is not taken apart, on standard output where
// its outputs' lines would go:
//   a file that cannot be loaded: MESSAGE, then "Error parsing file, skipping: FILE"
//   a folder without -r:          "Skipping folder (use -r to walk it): DIR"
//   a folder that cannot be read: "Can't read the folder: REASON", then
//                                 "Error reading folder, skipping: DIR"
// each with a line end; REASON is the system's text for the folder's error.
// Each counts as a file that could not be loaded.

#include <string>
#include <string_view>

#include <lumquist/container/result_code.h>

#include "driver/plan/file_walk.h"

namespace lumquist {

// The lines of a file whose load failed with `code`.
void appendLoadFailure(std::string& out, ResultCode code, std::string_view path);

// The lines of a folder item at `path` (`error` for an unreadable one);
// nothing for a file item.
void appendFolderReport(std::string& out, WorkItem::Kind kind, std::string_view path, int error = 0);
inline void appendFolderReport(std::string& out, const WorkItem& item) {
  appendFolderReport(out, item.kind(), item.path(), item.error());
}

// A folder item's problem in a few words, for the listing's error field:
// "Is a folder (use -r to walk it)" or "Can't read the folder: REASON".
std::string folderProblem(WorkItem::Kind kind, int error = 0);
inline std::string folderProblem(const WorkItem& item) { return folderProblem(item.kind(), item.error()); }

}  // namespace lumquist
