#pragma once

// Standard output and standard error of the driver.
//
// Each text goes out with write(2) as soon as it is handed over, never cut
// into blocks by a buffer: the driver hands over a whole file's lines at
// once, so that under `xargs -P` the lines of different processes are never
// mixed. Every write is checked; a failure makes the exit status 1.

#include <string_view>

namespace lumquist {

class StandardOutput {
 public:
  // Writes all of `text`, resuming after partial writes and interruptions. At
  // the first failure one line "lumquist: standard output: REASON" goes to
  // standard error, and nothing more is written to standard output.
  void write(std::string_view text);
  // Flushes stdio's stdout as well, in case anything wrote there. False when
  // any write to standard output failed.
  bool finish();

 private:
  void fail(int error);

  bool failed_ = false;
};

// Writes one diagnostic line to standard error, "lumquist: " in front; a
// failure there cannot be reported anywhere.
void writeDiagnostic(std::string_view what, std::string_view reason);

// Writes `text` to standard error as it is, in one piece where the system allows.
void writeError(std::string_view text);

}  // namespace lumquist
