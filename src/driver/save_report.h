#pragma once

// The lines of a save's outcome on standard output, and its count: the same
// words for every output a run writes.
//   with -v, saved:    PROGRESS PATH...done.
//   with -v, existing: PATH already exists, not overwriting
//   failed:            (with -v: PROGRESS PATH...error!)
//                      Error while saving PATH
//                      MESSAGE

#include <string>
#include <string_view>

#include "driver/summary.h"

namespace lumquist {

void reportSaved(std::string& out, RunCounts& counts, bool verbose, std::string_view progress, std::string_view path);
void reportExisting(std::string& out, RunCounts& counts, bool verbose, std::string_view path);
void reportFailure(std::string& out, RunCounts& counts, bool verbose, std::string_view progress,
                   std::string_view path, std::string_view message);

}  // namespace lumquist
