#include "driver/reports/progress.h"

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
