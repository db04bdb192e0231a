#include "driver/outputs/output_folder.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "driver/plan/names.h"
#include "platform/folders.h"

namespace lumquist {

namespace {

constexpr std::string_view kFolderFailure = "Can't make the output folder ";

// 0 when `path` is a folder (or a link to one) now: made, or there already.
int madeOrThere(const std::string& path) {
  const int error = platform::makeFolder(path);
  if (error != EEXIST) return error;
  platform::FileStatus status;
  if (platform::statusOf(path, true, status) == 0 && status.type == platform::FileType::folder) return 0;
  return EEXIST;  // a file in the way
}

}  // namespace

void OutputFolder::moveTo(std::string_view outputDirectory, std::string_view subFolder) {
  failure_ = 0;
  if (outputDirectory == directory_ && subFolder == subFolder_ && !folder_.empty()) {
    if (state_ == State::failed) state_ = State::toBeMade;
    return;
  }
  directory_.assign(outputDirectory);
  subFolder_.assign(subFolder);
  folder_.assign(outputDirectory);
  if (!subFolder.empty()) {
    appendSeparator(folder_);
    folder_.append(subFolder);
  }
  state_ = subFolder.empty() ? State::made : State::toBeMade;
}

OutputTarget OutputFolder::target(std::string_view stem, std::string_view suffix) {
  path_.assign(folder_);
  appendSeparator(path_);
  const std::size_t nameAt = path_.size();
  path_.append(stem);
  path_.append(suffix);
  OutputTarget target(path_, folder_, std::string_view(path_).substr(nameAt));
  if (state_ != State::made) {
    target.prepareFolder = &OutputFolder::prepare;
    target.prepareContext = this;
  }
  return target;
}

int OutputFolder::takeFailure() { return std::exchange(failure_, 0); }

ResultCode OutputFolder::prepare(void* self) { return static_cast<OutputFolder*>(self)->make(); }

ResultCode OutputFolder::make() {
  if (state_ == State::made) return RESULT_OK;
  if (state_ == State::failed) return ERR_CANT_OPEN;
  int error = madeOrThere(folder_);
  if (error == ENOENT) {
    // A parent is missing: each component from the top down.
    std::string component = directory_;
    error = 0;
    for (std::size_t from = 0; error == 0 && from <= subFolder_.size();) {
      const std::size_t cut = std::min(subFolder_.find(hostSeparator(), from), subFolder_.size());
      appendSeparator(component);
      component.append(subFolder_, from, cut - from);
      error = madeOrThere(component);
      from = cut + 1;
    }
  }
  if (error != 0) {
    state_ = State::failed;
    failure_ = error;
    return ERR_CANT_OPEN;
  }
  state_ = State::made;
  return RESULT_OK;
}

std::string folderFailureLine(std::string_view folder, int error) {
  std::string line(kFolderFailure);
  line.append(folder);
  line.append(": ");
  line.append(std::error_code(error, std::generic_category()).message());
  line.push_back('\n');
  return line;
}

}  // namespace lumquist
