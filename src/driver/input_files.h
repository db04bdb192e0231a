#pragma once

// The file arguments as files, so that no save replaces one of them: `-w -I
// pic.txt` on a photo named like its own report, `-w -P x.jpg x_p.jpg`, or an
// output path that is a hard or symbolic link to an input.

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace lumquist {

class InputFiles {
 public:
  // Records the file at `path` by device and inode, following links. An
  // argument that cannot be stat'ed is left out: loading it fails anyway.
  void record(const char* path);
  // Call once after the last record(), before the first question.
  void seal();

  // Whether publishing at `path` would replace an input: the entry there
  // (`entry` is its lstat) is one, or it is a symbolic link leading to one.
  bool wouldReplace(const std::string& path, const struct stat& entry) const;

 private:
  bool contains(const struct stat& file) const;

  std::vector<std::pair<dev_t, ino_t>> files_;  // sorted by seal()
};

}  // namespace lumquist
