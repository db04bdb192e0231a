#pragma once

// The input files, so that no save replaces one of them: `-w -I pic.txt` on
// a photo named like its own report, `-w -P x.jpg x_p.jpg`, an output path
// that is a hard or symbolic link to an input, or a walked tree whose files
// are named like the outputs of others.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/file_walk.h"

namespace lumquist {

class InputFiles {
 public:
  // Records an input file (WorkItem::identity: an item whose status could
  // not be read is left out, since loading it fails anyway).
  void record(const FileIdentity& file) { files_.emplace_back(file.device, file.inode); }
  // Call once after the last record(), before the first question.
  void seal();

  // Whether publishing at `path` would replace an input: the entry there
  // (`entry` is its lstat) is one, or it is a symbolic link leading to one.
  bool wouldReplace(const std::string& path, const struct stat& entry) const;

 private:
  bool contains(const struct stat& file) const;

  std::vector<std::pair<dev_t, ino_t>> files_;  // sorted by seal()
};

// The check of a save with -w that finds its path taken (an OutputMode's
// mayReplace, `inputs` an InputFiles): no input may go.
bool replacesNoInput(const std::string& path, const void* inputs);

// The line of a save that replacesNoInput refused.
inline constexpr std::string_view kReplacesInputMessage = "The output would replace an input file.";

}  // namespace lumquist
