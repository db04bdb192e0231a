#include <lumquist/container/jpeg_edit.h>

// insertMarkerBlock over a file: publication, left out of a build without a
// file system.

#include <array>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <lumquist/container/output_file.h>

#include "platform/folders.h"
#include "platform/input_file.h"

namespace lumquist {

ResultCode insertMarkerBlock(const std::string& path, ByteView block, bool sync) {
  platform::FileStatus status;
  if (platform::statusOf(path, true, status) != 0) return ERR_CANT_STAT;
  // The publication must replace the file the path names, not a link to it.
  const auto target = platform::resolvedPath(path);
  if (!target) return ERR_CANT_STAT;

  platform::InputFile in;
  if (in.open(*target) != 0) return ERR_CANT_OPEN;
  if (in.size() > std::numeric_limits<std::size_t>::max()) return ERR_INTERNAL;
  const auto size = static_cast<std::size_t>(in.size());
  const std::unique_ptr<std::uint8_t[]> content(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!content) return ERR_INTERNAL;
  if (!in.readAt(MutableByteView(content.get(), size), 0)) return ERR_BAD_READ;
  in.close();

  InsertedMarkerBlock pieces;
  if (const ResultCode split = insertMarkerBlock(ByteView(content.get(), size), block, pieces); split != RESULT_OK) {
    return split;
  }
  // A file its owner made read-only stays as it is, although the
  // publication would need only the folder to be writable.
  if (!platform::mayWrite(*target)) return ERR_CANT_OPEN;

  // The new file takes the old one's place with its permission bits; it is
  // on disk before it does when asked, so that a crash leaves one of the two
  // whole.
  OutputMode mode(CreateMode::replace, sync);
  mode.permissions = static_cast<int>(status.permissions);
  const std::array<ByteView, 3> rewritten = {pieces.start, pieces.block, pieces.rest};
  const ResultCode rc = writeOutputFile(OutputTarget(*target), rewritten, mode);
  return rc == RESULT_OUTPUT_EXISTS || rc == ERR_OUTPUT_REFUSED ? ERR_BAD_WRITE : rc;
}

}  // namespace lumquist
