#include <lumquist/container/output_file.h>

#include "container/publication.h"
#include "platform/path_style.h"
#include "platform/temporary_file.h"

namespace lumquist {

namespace {

OutputTarget splitPath(std::string_view path) {
  const platform::PathStyle style = platform::hostPathStyle();
  const std::size_t name = platform::nameStart(path, style);
  if (name == 0) return OutputTarget(path, ".", path);
  // "out/x" is in "out", "/x" in "/", "Z:x" in "Z:" (the drive's current folder).
  const bool separator = platform::isPathSeparator(path[name - 1], style);
  const std::size_t folderEnd = separator && name > 1 ? name - 1 : name;
  return OutputTarget(path, path.substr(0, folderEnd), path.substr(name));
}

}  // namespace

OutputTarget::OutputTarget(const std::string& outputPath) : OutputTarget(splitPath(outputPath)) {}

OutputTarget::OutputTarget(const char* outputPath) : OutputTarget(splitPath(outputPath)) {}

ResultCode writeOutputFile(const OutputTarget& target, ByteView bytes, OutputMode mode) {
  return publishFile(target, std::span<const ByteView>(&bytes, 1), nullptr, mode);
}

ResultCode writeOutputFile(const OutputTarget& target, std::span<const ByteView> pieces, OutputMode mode) {
  return publishFile(target, pieces, nullptr, mode);
}

void removeTemporaryFiles() { platform::removeTemporaryFiles(); }

}  // namespace lumquist
