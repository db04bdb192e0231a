#pragma once

// What the walk's tests share: a tree made file by file, and the items of a
// walk as one line each.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/plan/file_walk.h"
#include "driver/plan/names.h"
#include "fixtures/host_path.h"
#include "fixtures/temp_dir.h"
#include "platform/folders.h"

namespace lumquist::walk_test {

inline void makeFolder(const std::string& path) { ASSERT_TRUE(std::filesystem::create_directory(path)) << path; }
inline void makeFile(const std::string& path) { fixtures::writeFile(path, fixtures::Bytes{0xFF, 0xD8}); }

// `path` with each '/' the host's separator, as a user of the host types it
// and as the walk joins folders and names.
inline std::string host(std::string path) { return fixtures::hostPath(std::move(path)); }

// One line per item, relative to `root` where the path lies below it.
inline std::vector<std::string> describe(const WorkItems& items, const std::string& root) {
  std::vector<std::string> lines;
  for (const WorkItem& item : items) {
    std::string path = item.path();
    if (path.starts_with(root)) path = "ROOT" + path.substr(root.size());
    const char* kind = item.kind() == WorkItem::Kind::file                     ? "file"
                       : item.kind() == WorkItem::Kind::folderWithoutRecursion ? "folder"
                                                                               : "unreadable";
    std::string line = std::string(kind) + " " + path + " sub=" + std::string(item.subFolder()) + " stem=" + std::string(item.stem());
    if (item.error() != 0) line += " error=" + std::to_string(item.error());
    lines.push_back(line);
  }
  return lines;
}

// The lines with each '/' the host's separator.
inline std::vector<std::string> host(std::vector<std::string> lines) {
  for (std::string& line : lines) line = host(std::move(line));
  return lines;
}

inline std::vector<std::string> walk(const std::vector<std::string>& arguments, bool recursive,
                                     const std::string& root) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return describe(expandArguments(views, recursive, false).items, root);
}

inline FileIdentity identityOf(const std::string& path) {
  platform::FileStatus status;
  EXPECT_EQ(platform::statusOf(path, true, status), 0) << path;
  return status.identity;
}

}  // namespace lumquist::walk_test
