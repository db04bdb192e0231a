#pragma once

// The input files, so that no save replaces one of them: `-w -I pic.txt` on
// a photo named like its own report, `-w -P x.jpg x_p.jpg`, an output path
// that is a hard or symbolic link to an input, or a walked tree whose files
// are named like the outputs of others. The inputs are the files that were
// there when the run began, by identity, as the expansion found them: a file
// an earlier output of the run made is none.

#include <span>
#include <string_view>
#include <vector>

#include <lumquist/container/output_file.h>

#include "driver/plan/file_walk.h"

namespace lumquist {

class InputFiles {
 public:
  explicit InputFiles(const WorkItems& items);

  // Whether publishing at `target` would replace an input: the entry there
  // is one, or a symbolic link leading to one. Safe from several threads.
  bool wouldReplace(const OutputTarget& target) const;

 private:
  bool contains(const FileIdentity& file) const;

  std::vector<FileIdentity> files_;  // sorted
};

// The check of a save with -w that finds its path taken (an OutputMode's
// mayReplace, `inputs` an InputFiles): no input may go.
bool replacesNoInput(const OutputTarget& target, const void* inputs);

// The line of a save that replacesNoInput refused.
inline constexpr std::string_view kReplacesInputMessage = "The output would replace an input file.";

}  // namespace lumquist
