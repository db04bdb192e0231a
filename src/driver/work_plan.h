#pragma once

// How the driver lays a run's work items out for the ordered executor: the
// chains, the groups and the number of workers.

#include <cstddef>
#include <span>
#include <vector>

#include "driver/file_walk.h"
#include "driver/ordered_executor.h"

namespace lumquist {

// For each item, the closest earlier file item with the same output folder
// and stem, or kNoPredecessor; folder items have no outputs and none. Names
// are compared with ASCII letters folded to one case, because the output
// folder may lie on a file system that folds them (a camera card, FAT or
// exFAT): there "DCP_0001" and "dcp_0001" are one name. Chaining two items
// that did not need it only costs them running in parallel.
std::vector<std::size_t> sharedNamePredecessors(std::span<const WorkItem> items);

// The number of workers for `requested` (0: the online processors), never
// more than `itemCount` and never below 1.
unsigned effectiveJobs(unsigned requested, std::size_t itemCount);

// For each item, a number that it shares with exactly the items whose
// outputs go into the same folder (the same sub-folder, compared byte for
// byte), each below the number of items.
std::vector<std::size_t> outputFolderGroups(std::span<const WorkItem> items);

}  // namespace lumquist
