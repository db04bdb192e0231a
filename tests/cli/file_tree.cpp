/*
 * Turns a directory into a map from relative path to bytes and reports how two such maps differ.
 * Links and directories become marker bytes in that map, so one byte comparison covers kind, link
 * target and content alike.
 */
#include "file_tree.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace lumquist::cli {

namespace fs = std::filesystem;

Tree readTree(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: a symbolic link must be named, not resolved.
    const std::string name = it->path().lexically_relative(root).generic_string();
    // The status of the link itself; a followed one would report a link to a directory as a
    // directory. The iterator does not descend into such links either.
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[name] = linkEntry(fs::read_symlink(it->path()).string());
    } else if (fs::is_directory(status)) {
      tree[name] = directoryEntry();
    } else if (fs::is_regular_file(status)) {
      tree[name] = fixtures::readFile(it->path().string()).value();
    } else {
      tree[name] = bytesOf("<other>");
    }
  }
  return tree;
}

namespace {

std::string describe(const Bytes& b) {
  std::string s = std::to_string(b.size()) + " bytes";
  if (b.size() <= 80) s += ": \"" + std::string(b.begin(), b.end()) + "\"";
  return s;
}

}  // namespace

// Failures are non-fatal, so one call reports all the differences. The first pass finds missing
// and differing entries, the second only extra ones.
void expectTree(const Tree& actual, const Tree& expected) {
  for (const auto& [path, bytes] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      ADD_FAILURE() << "missing: " << path;
    } else if (it->second != bytes) {
      // Stops at the end of the shorter content: "abc" against "abcd" gives offset 3.
      std::size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      ADD_FAILURE() << "wrong bytes in " << path << ": " << describe(it->second) << ", expected "
                    << describe(bytes) << ", first difference at offset " << at;
    }
  }
  for (const auto& [path, bytes] : actual) {
    if (!expected.contains(path)) ADD_FAILURE() << "unexpected: " << path << " (" << describe(bytes) << ")";
  }
}

Bytes directoryEntry() { return bytesOf("<dir>"); }

// The target stays as stored in the link: "../a" gives "<link to ../a>".
Bytes linkEntry(const std::string& target) { return bytesOf("<link to " + target + ">"); }

}  // namespace lumquist::cli
