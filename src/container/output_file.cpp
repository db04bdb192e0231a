#include <lumquist/container/output_file.h>

#include "container/publication.h"
#include "platform/path_style.h"
#include "platform/temporary_file.h"

namespace lumquist {

namespace {

OutputTarget splitPath(std::string_view path) {
  const std::size_t cut = path.rfind(platform::pathSeparator(platform::hostPathStyle()));
  if (cut == std::string_view::npos) return OutputTarget(path, ".", path);
  return OutputTarget(path, path.substr(0, cut == 0 ? 1 : cut), path.substr(cut + 1));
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
