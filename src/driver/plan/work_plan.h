#pragma once

// How the driver lays a run's work items out for the ordered executor: the
// bonds between items, the groups and the number of workers, all decided
// before the first file is read.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options/options.h"
#include "driver/plan/file_walk.h"
#include "driver/run/ordered_executor.h"

namespace lumquist {

// The work of a run, decided before the first file is read.
struct RunPlan {
  WorkItems items;
  std::optional<std::string> skippedFolder;  // the -o folder, met by the walk and left out
  Precedence precedence;
  std::vector<std::size_t> groups;
  // Per item, whether its outputs' names are known to be free when its turn
  // comes (outputsUnclaimed): then its first output is made without a look.
  std::vector<bool> unclaimed;
  unsigned jobs = 1;
};

// The arguments expanded into items (driver/plan/file_walk.h), and for a run
// that writes: the items bound in the order one job takes them
// (sharedNamePredecessors and bindReadersOfOutputs, over every name an
// output may end in, `outputSuffixes`) and spread over their output folders;
// the number of workers for -J. `outputFolder` is the -o folder's identity,
// kept out of the walk.
RunPlan planRun(const DriverOptions& options, std::span<const std::string_view> arguments,
                std::optional<FileIdentity> outputFolder, std::span<const std::string_view> outputSuffixes);

// For each item, the closest earlier file item with the same output folder
// and stem, or kNoPredecessor; folder items have no outputs and none. Names
// are compared with ASCII letters folded (driver/plan/names.h). Chaining two
// items that did not need it only costs them running in parallel.
std::vector<std::size_t> sharedNamePredecessors(const WorkItems& items);

// Binds each file item that names an output of an earlier item to the
// closest such item, so that it reads what one job reads: the output is
// there once that item has run. An item known to name a file that was there
// when the run began is none (an input is never replaced); one not looked
// at before the run may be one, and is bound by its name alone (a bond it
// did not need only costs it running in parallel). An output
// is named when the item's base name is the earlier item's stem followed by
// one of `suffixes`, letters folded, and the item's folder is that item's
// output folder (`outputDirectory` and its sub-folder): the same folder by
// identity when it exists, else by the same path once "." and repeated
// separators are left out.
void bindReadersOfOutputs(const WorkItems& items, std::string_view outputDirectory,
                          std::span<const std::string_view> suffixes, Precedence& precedence);

// For each item, whether no file can be at its outputs' names when it runs,
// but one another program writes meanwhile: a file item whose output
// folder (`outputDirectory` and its sub-folder) holds nothing when the run
// begins, or is not there yet, and that no earlier item shares its names
// with (`predecessors`, from sharedNamePredecessors). Each folder is read
// once, up to its first entry. A look before the first output of such an
// item would find nothing, and costs a turn at the folder's lock while the
// other workers link outputs into it; where a file is there after all, the
// save fails on it and reports it as the look would have.
std::vector<bool> outputsUnclaimed(const WorkItems& items, std::string_view outputDirectory,
                                   std::span<const std::size_t> predecessors);

// The number of workers for `requested` (0: the online processors), never
// more than `itemCount` and never below 1.
unsigned effectiveJobs(unsigned requested, std::size_t itemCount);

// For each item, a number that it shares with exactly the items whose
// outputs go into the same folder (the same sub-folder, compared byte for
// byte), each below the number of items.
std::vector<std::size_t> outputFolderGroups(const WorkItems& items);

}  // namespace lumquist
