#include "platform/streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lumquist::platform {

int writeAll(int stream, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(stream, text.data(), text.size());
    if (put > 0) {
      text.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // A descriptor left non-blocking by whoever started us: wait until it takes more.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{stream, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return put == 0 ? EIO : errno;
  }
  return 0;
}

bool isTerminal(int stream) { return ::isatty(stream) == 1; }

}  // namespace lumquist::platform
