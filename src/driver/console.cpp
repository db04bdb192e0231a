#include "driver/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace lumquist {

namespace {

// Returns 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put > 0) {
      text.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // A descriptor left non-blocking by whoever started us: wait until it takes more.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return put == 0 ? EIO : errno;
  }
  return 0;
}

}  // namespace

void StandardOutput::write(std::string_view text) {
  if (failed_ || text.empty()) return;
  if (const int error = writeAll(STDOUT_FILENO, text); error != 0) fail(error);
}

bool StandardOutput::finish() {
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && !failed_) fail(errno != 0 ? errno : EIO);
  return !failed_;
}

void StandardOutput::fail(int error) {
  failed_ = true;
  writeDiagnostic("standard output", std::strerror(error));
}

void writeDiagnostic(std::string_view what, std::string_view reason) {
  std::string line = "lumquist: ";
  line.append(what).append(": ").append(reason).append("\n");
  writeAll(STDERR_FILENO, line);
}

void writeError(std::string_view text) { writeAll(STDERR_FILENO, text); }

}  // namespace lumquist
