// The progress line as a terminal shows it: a pseudo-terminal, and a pipe
// that is none.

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

namespace lumquist {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace lumquist
