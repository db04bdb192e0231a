#pragma once

// The input files, so that no save replaces one of them: `-w -I pic.txt` on
// a photo named like its own report, `-w -P x.jpg x_p.jpg`, an output path
// that is a hard or symbolic link to an input, or a walked tree whose files
// are named like the outputs of others.

#include <sys/stat.h>

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lumquist/container/output_file.h>

#include "driver/file_walk.h"

namespace lumquist {

class InputFiles {
 public:
  // The file items of the run, which must outlive this object.
  explicit InputFiles(std::span<const WorkItem> items) : items_(items) {}

  // Whether publishing at `path` would replace an input: the entry there
  // (`entry` is its lstat) is one, or it is a symbolic link leading to one.
  // The first question, from whichever thread, learns every input's device
  // and inode: from the walk, or stat(2) of the path (an input whose status
  // cannot be read is left out, since loading it fails anyway). A run in
  // which no save finds its name taken never asks, and pays nothing.
  bool wouldReplace(const std::string& path, const struct stat& entry) const;

 private:
  void learn() const;
  bool contains(const struct stat& file) const;

  std::span<const WorkItem> items_;
  mutable std::once_flag learned_;
  mutable std::vector<std::pair<dev_t, ino_t>> files_;  // sorted
};

// The check of a save with -w that finds its path taken (an OutputMode's
// mayReplace, `inputs` an InputFiles): no input may go.
bool replacesNoInput(const OutputTarget& target, const void* inputs);

// The line of a save that replacesNoInput refused.
inline constexpr std::string_view kReplacesInputMessage = "The output would replace an input file.";

}  // namespace lumquist
