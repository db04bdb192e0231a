#include "driver/reports/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/streams.h"

namespace lumquist {

void StandardOutput::write(std::string_view text) {
  if (failed_ || text.empty()) return;
  if (const int error = platform::writeAll(platform::kStandardOutput, text); error != 0) fail(error);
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
  platform::writeAll(platform::kStandardError, line);
}

void writeError(std::string_view text) { platform::writeAll(platform::kStandardError, text); }

}  // namespace lumquist
