#include "container/publication.h"

#include <cerrno>
#include <string>

#include "platform/temporary_file.h"

namespace lumquist {

namespace {

// Taking a name failed with `error`: a full disk (a full quota is one too,
// platform/temporary_file.h) is a failed write, anything else (a directory at
// the path, no permission) a file that cannot be made.
ResultCode nameFailure(int error) { return error == ENOSPC || error == EIO ? ERR_BAD_WRITE : ERR_CANT_OPEN; }

}  // namespace

ResultCode publishFile(const OutputTarget& target, std::span<const ByteView> pieces, const InputRange* tail,
                       OutputMode mode) {
  if (target.name.empty()) return ERR_CANT_OPEN;
  if (target.prepareFolder != nullptr) {
    if (const ResultCode rc = target.prepareFolder(target.prepareContext); rc != RESULT_OK) return rc;
  }
  const std::string folder(target.folder);
  platform::TemporaryFile file;
  if (file.create(folder, mode.permissions) != 0) return ERR_CANT_OPEN;
  if (file.write(pieces) != 0) return ERR_BAD_WRITE;
  if (tail != nullptr) {
    const platform::CopyOutcome copied = file.copyFrom(tail->input, tail->offset, tail->length);
    if (copied.error != 0) return copied.reading ? ERR_BAD_READ : ERR_BAD_WRITE;
  }
  // Last before the sync and the name: a write would move the time again.
  if (mode.modified && file.setTimes({mode.modified->seconds, mode.modified->nanoseconds}) != 0) return ERR_BAD_WRITE;
  if (mode.sync && file.sync() != 0) return ERR_BAD_WRITE;

  const std::string path(target.path);
  int error = file.publish(path, false);
  if (error == EEXIST) {
    if (mode.create == CreateMode::exclusive) return RESULT_OUTPUT_EXISTS;
    if (mode.mayReplace != nullptr && !mode.mayReplace(target, mode.replaceContext)) return ERR_OUTPUT_REFUSED;
    error = file.publish(path, true);
  }
  if (error != 0) return nameFailure(error);
  if (mode.sync && platform::syncFolder(folder) != 0) return ERR_BAD_WRITE;
  return RESULT_OK;
}

}  // namespace lumquist
