#pragma once

// The progress line: one line on standard error, rewritten in place while a
// run goes on and erased at its end, so that someone watching a terminal
// sees the run move. It is written to standard error only, and only when
// that is a terminal: standard output never carries a byte of it.
//
// The line is redrawn at most once per kProgressInterval, so that a fast run
// over many small files spends next to nothing on it; a run shorter than one
// interval never shows it. Each drawing is a carriage return, the text, and
// blanks over what is left of a longer earlier text; erasing writes blanks
// over the text and returns to the line's start. Neither needs more of the
// terminal than a carriage return.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumquist {

inline constexpr std::chrono::milliseconds kProgressInterval{100};

// "1234 of 10000 files, 85 files/s, 1:43 left": files done of the total, the
// mean rate since the start (one decimal below 10 files a second) and the
// time left at that rate, rounded up, as m:ss or h:mm:ss. Before a rate can
// be told (nothing done yet, or no time passed) just "0 of 10000 files".
std::string formatProgress(std::size_t done, std::size_t total, double elapsedSeconds);

// Whether a run over `fileCount` work items shows the progress line: only on
// a terminal, over more than one file, and not with -v (whose lines would
// cut through it), --no-progress or -q.
constexpr bool wantsProgressLine(bool stderrIsTerminal, std::size_t fileCount, bool verbose, bool noProgress,
                                 bool quiet) {
  return stderrIsTerminal && fileCount > 1 && !verbose && !noProgress && !quiet;
}

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `fd` when `enabled` (see wantsProgressLine); otherwise every
  // call does nothing. `start` is the run's start, for the rate.
  ProgressLine(int fd, bool enabled, std::size_t total, Clock::time_point start);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` files are finished. Redraws the line when kProgressInterval has
  // passed since the last drawing (or the start), or at once after erase().
  void update(std::size_t done, Clock::time_point now);
  // Takes the line off the screen, for text about to be written to the same
  // terminal (standard output, when that is a terminal too); the next update
  // draws it again.
  void erase();
  // Erases the line for good: later calls draw nothing.
  void finish();

 private:
  void write(std::string_view text) const;

  int fd_;
  bool enabled_;
  std::size_t total_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  std::size_t shownWidth_ = 0;  // characters of the text now on the screen; 0 when none
  bool redrawAtOnce_ = false;
};

}  // namespace lumquist
