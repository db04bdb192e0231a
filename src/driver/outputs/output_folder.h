#pragma once

// Where the outputs of a file go: the -o folder exactly as the user gave
// it, or, for a file of a walked tree, a sub-folder below it ("sub" or
// "sub/deeper"). One value per worker composes the folder once per file,
// gives each output its path (as every message shows it) and its target,
// and makes the sub-folder only when the first output is about to be
// published into it, so that a folder whose saves all fail, or a --list
// run, leaves no empty folder behind. The -o folder itself is never made.

#include <string>
#include <string_view>

#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // The folder of the next file: `outputDirectory` unchanged when
  // `subFolder` is empty, otherwise it, the host's separator and `subFolder`
  // (a trailing separator on the directory is kept: "out/" and "sub" give
  // "out//sub"; on Windows "out\\" gives "out\\\\sub").
  // A sub-folder made for the file before costs nothing more; one that
  // could not be made is tried again.
  void moveTo(std::string_view outputDirectory, std::string_view subFolder);
  const std::string& path() const { return folder_; }

  // The output named `stem` and `suffix` in the folder: its path, the
  // folder's, the host's separator, the stem and the suffix
  // ("out//photo_p.jpg" for "out/"),
  // and the target to save it at, which makes the folder when it is to be
  // made. Valid until the next call.
  OutputTarget target(std::string_view stem, std::string_view suffix);
  const std::string& outputPath() const { return path_; }

  // When the folder could not be made at the last save into it, the error
  // of the mkdir (an errno value), once: it is 0 again afterwards, and a save
  // into the same folder for the same file fails without trying again.
  int takeFailure();

 private:
  static ResultCode prepare(void* self);
  ResultCode make();

  enum class State { made, toBeMade, failed };

  std::string directory_;
  std::string subFolder_;
  std::string folder_;
  std::string path_;
  State state_ = State::made;
  int failure_ = 0;
};

// The line of a sub-folder that cannot be made, with its line end:
//   "Can't make the output folder FOLDER: REASON"
// REASON being the system's words for `error`.
std::string folderFailureLine(std::string_view folder, int error);

}  // namespace lumquist
