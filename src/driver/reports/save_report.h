#pragma once

// What a piece of the run's work says on standard output, and what it
// counts: a file's lines, or the gallery pages'. The lines of a save's
// outcome are the same words for every file a run writes:
//   with -v, saved:    PROGRESS PATH...done.
//   with -v, existing: PATH already exists, not overwriting
//   failed:            (with -v: PROGRESS PATH...error!)
//                      Error while saving PATH
//                      MESSAGE
// and, before the first failed save into an output folder that could not
// be made, once in the whole run:
//                      Can't make the output folder FOLDER: REASON

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reports/summary.h"

namespace lumquist {

struct Report {
  std::string out;  // standard-output bytes, written in one piece
  RunCounts counts;
  // The lines naming an output folder that could not be made, by their
  // place in `out`: only the first line of each folder in the run is kept
  // (dropRepeatedNotices), whichever worker wrote it.
  struct FolderNotice {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string folder;
  };
  std::vector<FolderNotice> folderNotices;
};

void reportSaved(Report& report, bool verbose, std::string_view progress, std::string_view path);
void reportExisting(Report& report, bool verbose, std::string_view path);
void reportFailure(Report& report, bool verbose, std::string_view progress, std::string_view path,
                   std::string_view message);
// The line of an output folder that could not be made, `error` being the
// mkdir's errno value.
void reportFolderFailure(Report& report, std::string_view folder, int error);

// Cuts from `report` every folder line of a folder in `noted`, and notes the
// folders of the lines it keeps. Called in the run's order, so that the
// first line of a folder stays whatever the number of jobs.
void dropRepeatedNotices(Report& report, std::set<std::string, std::less<>>& noted);

}  // namespace lumquist
