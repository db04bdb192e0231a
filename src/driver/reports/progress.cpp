#include "driver/reports/progress.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/streams.h"

namespace lumquist {

namespace {

// Far beyond any run, and small enough to convert to an integer safely.
constexpr double kLongestTimeLeft = 1e8;

void appendDuration(std::string& out, std::uint64_t seconds) {
  char text[32];
  const std::uint64_t hours = seconds / 3600;
  const auto minutes = static_cast<unsigned>(seconds / 60 % 60);
  const auto secs = static_cast<unsigned>(seconds % 60);
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(hours), minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", minutes, secs);
  }
  out.append(text);
}

}  // namespace

std::string formatProgress(std::size_t done, std::size_t total, double elapsedSeconds) {
  std::string out = std::to_string(done) + " of " + std::to_string(total) + " files";
  if (done == 0 || !(elapsedSeconds > 0)) return out;
  const double rate = static_cast<double>(done) / elapsedSeconds;
  char text[48];
  std::snprintf(text, sizeof text, rate < 10 ? ", %.1f files/s, " : ", %.0f files/s, ", rate);
  out.append(text);
  const double left = static_cast<double>(total - std::min(done, total)) / rate;
  appendDuration(out, static_cast<std::uint64_t>(std::ceil(std::min(left, kLongestTimeLeft))));
  out.append(" left");
  return out;
}

ProgressLine::ProgressLine(int fd, bool enabled, std::size_t total, Clock::time_point start)
    : fd_(fd), enabled_(enabled), total_(total), start_(start), lastDrawn_(start) {}

void ProgressLine::update(std::size_t done, Clock::time_point now) {
  if (!enabled_ || (!redrawAtOnce_ && now - lastDrawn_ < kProgressInterval)) return;
  const std::string text =
      formatProgress(done, total_, std::chrono::duration<double>(now - start_).count());
  std::string line = "\r" + text;
  if (shownWidth_ > text.size()) line.append(shownWidth_ - text.size(), ' ');
  write(line);
  shownWidth_ = text.size();
  lastDrawn_ = now;
  redrawAtOnce_ = false;
}

void ProgressLine::erase() {
  if (!enabled_ || shownWidth_ == 0) return;
  // '\r', not "\r": GCC 12 at -O3 reports a one-character literal prepended
  // to a temporary string as an overlapping copy (GCC bug 105329).
  write('\r' + std::string(shownWidth_, ' ') + '\r');
  shownWidth_ = 0;
  redrawAtOnce_ = true;
}

void ProgressLine::finish() {
  erase();
  enabled_ = false;
}

void ProgressLine::write(std::string_view text) const {
  // A line that cannot be drawn is not worth a failure: errors are dropped.
  (void)platform::writeAll(fd_, text);
}

}  // namespace lumquist
