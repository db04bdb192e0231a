#include "driver/reports/progress.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "driver/reports/summary.h"

namespace lumquist {
namespace {

using namespace std::chrono_literals;

TEST(FormatProgress, DoneOfTotalRateAndTimeLeft) {
  struct Case {
    std::size_t done, total;
    double seconds;
    const char* text;
  };
  const Case kCases[] = {
      {0, 10, 0.5, "0 of 10 files"},
      {5, 10, 0.0, "5 of 10 files"},  // no time has passed: no rate yet
      {2, 10, 0.15, "2 of 10 files, 13 files/s, 0:01 left"},  // 0.6 s left, rounded up
      {1, 1000, 2.0, "1 of 1000 files, 0.5 files/s, 33:18 left"},
      {500, 100000, 1.0, "500 of 100000 files, 500 files/s, 3:19 left"},
      {1, 10000, 1.0, "1 of 10000 files, 1.0 files/s, 2:46:39 left"},
      {10, 10, 3.0, "10 of 10 files, 3.3 files/s, 0:00 left"},
      {1, std::numeric_limits<std::size_t>::max(), 1e9,  // a rate near 0: the time left is capped
       "1 of 18446744073709551615 files, 0.0 files/s, 27777:46:40 left"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatProgress(c.done, c.total, c.seconds), c.text);
  }
}

TEST(WantsProgressLine, OnlyOnATerminalOverSeveralFilesUnlessSilenced) {
  EXPECT_TRUE(wantsProgressLine(true, 2, false, false, false));
  EXPECT_FALSE(wantsProgressLine(false, 2, false, false, false));
  EXPECT_FALSE(wantsProgressLine(true, 1, false, false, false));
  EXPECT_FALSE(wantsProgressLine(true, 2, true, false, false));
  EXPECT_FALSE(wantsProgressLine(true, 2, false, true, false));
  EXPECT_FALSE(wantsProgressLine(true, 2, false, false, true));
}

// A pseudo-terminal in raw mode, so that the bytes written to its terminal
// side arrive unchanged on its other side.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (openpty(&controller_, &terminal_, nullptr, nullptr, nullptr) != 0) return;
    termios mode{};
    tcgetattr(terminal_, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal_, TCSANOW, &mode);
    fcntl(controller_, F_SETFL, fcntl(controller_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    if (terminal_ >= 0) close(terminal_);
    if (controller_ >= 0) close(controller_);
  }
  bool open() const { return terminal_ >= 0; }
  int terminal() const { return terminal_; }
  // What was written to the terminal side since the last call, given that
  // `expected` bytes are due: a pseudo-terminal hands written bytes on a
  // moment later, so this waits up to two seconds for that many, then a
  // little more for any beyond them.
  std::string take(std::size_t expected) const {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (bytes.size() < expected && std::chrono::steady_clock::now() < deadline) readFor(10ms, bytes);
    readFor(20ms, bytes);
    return bytes;
  }

 private:
  void readFor(std::chrono::milliseconds wait, std::string& bytes) const {
    pollfd ready{controller_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    for (ssize_t n; (n = read(controller_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  }

  int controller_ = -1;
  int terminal_ = -1;
};

void expectShown(const PseudoTerminal& pty, const std::string& expected) {
  EXPECT_EQ(pty.take(expected.size()), expected);
}

TEST(ProgressLine, RewritesOneLineOnATerminalAtMostTenTimesASecondAndErasesIt) {
  PseudoTerminal pty;
  if (!pty.open()) GTEST_SKIP() << "no pseudo-terminal";
  const auto t0 = ProgressLine::Clock::time_point{} + 1h;
  ProgressLine line(pty.terminal(), wantsProgressLine(isatty(pty.terminal()) == 1, 10, false, false, false), 10, t0);

  line.update(1, t0 + 50ms);  // within the first interval: a short run shows nothing
  expectShown(pty, "");
  line.update(1, t0 + 150ms);
  expectShown(pty, "\r1 of 10 files, 6.7 files/s, 0:02 left");
  line.update(3, t0 + 200ms);  // 50 ms after the last drawing
  expectShown(pty, "");
  line.update(8, t0 + 400ms);  // a shorter text covers the rest of the longer one
  expectShown(pty, "\r8 of 10 files, 20 files/s, 0:01 left ");
  line.erase();  // standard output is about to be written to the terminal
  expectShown(pty, "\r" + std::string(36, ' ') + "\r");
  line.update(8, t0 + 401ms);  // drawn again at once
  expectShown(pty, "\r8 of 10 files, 20 files/s, 0:01 left");
  line.finish();
  expectShown(pty, "\r" + std::string(36, ' ') + "\r");
  line.update(10, t0 + 10s);
  line.erase();
  expectShown(pty, "");
}

TEST(ProgressLine, NothingWhenStandardErrorIsNotATerminal) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  const auto t0 = ProgressLine::Clock::now();
  {
    ProgressLine line(pipeFds[1], wantsProgressLine(isatty(pipeFds[1]) == 1, 10, false, false, false), 10, t0);
    line.update(5, t0 + 1s);
    line.update(10, t0 + 2s);
  }
  char byte = 0;
  EXPECT_EQ(read(pipeFds[0], &byte, 1), -1);  // empty: EAGAIN
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(ProgressLine, ErasedWhenItGoesOutOfScope) {
  PseudoTerminal pty;
  if (!pty.open()) GTEST_SKIP() << "no pseudo-terminal";
  const auto t0 = ProgressLine::Clock::time_point{} + 1h;
  {
    ProgressLine line(pty.terminal(), true, 4, t0);
    line.update(1, t0 + 1s);
  }
  expectShown(pty, "\r1 of 4 files, 1.0 files/s, 0:03 left\r" + std::string(36, ' ') + "\r");
}

TEST(FormatSummary, CountsOfTheRun) {
  RunCounts counts{998, 2, 3992, 4, 0};
  EXPECT_EQ(formatSummary(counts, false),
            "lumquist: 998 files taken apart, 2 not loaded; 3992 outputs written, 4 skipped as existing, 0 failed\n");
  EXPECT_EQ(formatSummary(counts, true), "lumquist: 998 files listed, 2 not loaded\n");
  EXPECT_EQ(formatSummary(RunCounts{1, 1, 1, 1, 1}, false),
            "lumquist: 1 file taken apart, 1 not loaded; 1 output written, 1 skipped as existing, 1 failed\n");
  EXPECT_EQ(formatSummary(RunCounts{}, true), "lumquist: 0 files listed, 0 not loaded\n");
}

TEST(RunCounts, AddUpAndTellWhetherAllSucceeded) {
  RunCounts total;
  total += RunCounts{1, 0, 4, 1, 0};
  EXPECT_TRUE(total.allSucceeded());  // an output skipped as existing is no failure
  total += RunCounts{0, 1, 0, 0, 0};
  EXPECT_FALSE(total.allSucceeded());
  EXPECT_EQ(total, (RunCounts{1, 1, 4, 1, 0}));
  EXPECT_FALSE((RunCounts{1, 0, 3, 0, 1}).allSucceeded());
  EXPECT_TRUE(wantsSummary(2, false));
  EXPECT_FALSE(wantsSummary(1, false));
  EXPECT_FALSE(wantsSummary(2, true));
}

}  // namespace
}  // namespace lumquist
