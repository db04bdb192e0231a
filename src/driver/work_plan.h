#pragma once

// How the driver lays a run's work items out for the ordered executor: the
// bonds between items, the groups and the number of workers, all decided
// before the first file is read.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "driver/file_walk.h"
#include "driver/ordered_executor.h"

namespace lumquist {

// For each item, the closest earlier file item with the same output folder
// and stem, or kNoPredecessor; folder items have no outputs and none. Names
// are compared with ASCII letters folded (driver/names.h). Chaining two
// items that did not need it only costs them running in parallel.
std::vector<std::size_t> sharedNamePredecessors(std::span<const WorkItem> items);

// Binds each file item that names an output of an earlier item to the
// closest such item, so that it reads what one job reads: the output is
// there once that item has run. Only an item that named nothing when the run
// began can be one (an input that was there is never replaced). An output
// is named when the item's base name is the earlier item's stem followed by
// one of `suffixes`, letters folded, and the item's folder is that item's
// output folder (`outputDirectory` and its sub-folder): the same folder by
// identity when it exists, else by the same path once "." and repeated
// separators are left out.
void bindReadersOfOutputs(std::span<const WorkItem> items, std::string_view outputDirectory,
                          std::span<const std::string_view> suffixes, Precedence& precedence);

// The number of workers for `requested` (0: the online processors), never
// more than `itemCount` and never below 1.
unsigned effectiveJobs(unsigned requested, std::size_t itemCount);

// For each item, a number that it shares with exactly the items whose
// outputs go into the same folder (the same sub-folder, compared byte for
// byte), each below the number of items.
std::vector<std::size_t> outputFolderGroups(std::span<const WorkItem> items);

}  // namespace lumquist
