#pragma once

// What a run did, counted per file and added up, and the summary line that
// reports it at the end of a run over more than one file.

#include <cstddef>
#include <string>

namespace lumquist {

struct RunCounts {
  std::size_t filesTakenApart = 0;  // loaded (or, with --list, listed)
  std::size_t filesNotLoaded = 0;   // load failures and folder items
  std::size_t outputsWritten = 0;
  std::size_t outputsSkipped = 0;   // already existing, without -w
  std::size_t outputsFailed = 0;

  RunCounts& operator+=(const RunCounts& other);
  // A run ends with exit status 1 when this is false.
  bool allSucceeded() const { return filesNotLoaded == 0 && outputsFailed == 0; }
  friend bool operator==(const RunCounts&, const RunCounts&) = default;
};

// The summary, one line with its line end, for standard error:
//   "lumquist: 998 files taken apart, 2 not loaded; 3992 outputs written, 4 skipped as existing, 0 failed"
// and with `listing` (a --list run, which writes nothing):
//   "lumquist: 998 files listed, 2 not loaded"
// "file" and "output" are singular for a count of 1.
std::string formatSummary(const RunCounts& counts, bool listing);

// Whether a run over `fileCount` work items ends with the summary.
constexpr bool wantsSummary(std::size_t fileCount, bool quiet) { return fileCount > 1 && !quiet; }

}  // namespace lumquist
