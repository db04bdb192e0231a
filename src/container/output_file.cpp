#include "container/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "container/posix_file.h"

namespace lumquist {

ResultCode writeOutputFile(const std::string& path, ByteView bytes, CreateMode mode) {
  const int flags = mode == CreateMode::exclusive ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC
                                                  : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  PosixFile file(::open(path.c_str(), flags, 0666));
  if (!file.isOpen()) return mode == CreateMode::exclusive && errno == EEXIST ? ERR_OUTPUT_EXISTS : ERR_CANT_OPEN;
  const bool written = writeFully(file.fd(), bytes);
  const bool closed = file.close();
  if (written && closed) return RESULT_OK;
  // No truncated output may stay behind for a later run to take as done.
  ::unlink(path.c_str());
  return ERR_BAD_WRITE;
}

}  // namespace lumquist
