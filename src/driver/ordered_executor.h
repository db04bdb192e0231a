#pragma once

// Work items run on several threads, their results handed on in item order.
//
// A run's standard output must be the same bytes however many threads do
// the work, and where two items write outputs of the same name, the one that
// wins must be the one that wins in a single thread. So:
// - each item's result (its standard-output text and its counts) is handed
//   to the emitter, on the calling thread, strictly in item order, as soon as
//   every earlier item's has been;
// - an item may be bound to an earlier one (its predecessor): it starts only
//   after that one has finished. Items that share output names are chained
//   this way before any work starts (sharedNamePredecessors), so the order
//   among them is decided by the data, never by which thread is faster;
// - no item starts while it lies `window` or more items ahead of the next
//   result to emit, so at most `window` results wait and at most `jobs` items
//   are in flight, however slow one item or the emitter is;
// - items may be put in groups (the folder their outputs go into): a worker
//   then takes the lowest ready item of a group that no other worker is busy
//   with, and the lowest ready item only when every group in the window is
//   busy. Workers that write into one folder queue for its lock in the file
//   system; spread over a tree's folders, they do not. Which item runs when
//   never shows in the results or their order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <lumquist/container/result_code.h>

#include "driver/file_walk.h"
#include "driver/gallery.h"
#include "driver/summary.h"

namespace lumquist {

struct ItemResult {
  std::string out;  // the item's standard-output bytes, written in one piece
  RunCounts counts;
  // What a page of the run's results (a gallery) needs beside the item itself
  // (its path, output sub-folder and stem): the load's code (ERR_NOT_LOADED
  // for a folder item, which is never loaded), and the outputs by their
  // place in the driver's table of outputs, bit i for the i-th: those this
  // run wrote, and those that are there now, written or found existing.
  ResultCode loadCode = ERR_NOT_LOADED;
  std::uint32_t outputsWritten = 0;
  std::uint32_t outputsPresent = 0;
  // With --gallery: the file's card, made while it was loaded.
  std::optional<GalleryPhoto> card;
};

inline constexpr std::size_t kNoPredecessor = SIZE_MAX;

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

// Fills `result` (empty on entry) for item `item`. `worker` is the number of
// the thread running it, below `jobs`: state indexed by it (a DigitaImage, an
// OutputFolders) is used by one item at a time.
using ItemWork = std::function<void(unsigned worker, std::size_t item, ItemResult& result)>;
// Called on the calling thread with each result, in item order.
using ItemEmit = std::function<void(std::size_t item, ItemResult& result)>;

// Runs work for items 0 to itemCount - 1 and emit for each, as described
// above, and returns when every result was emitted. `predecessors` is empty
// (no item is bound) or holds one entry per item, kNoPredecessor or an index
// below the item's own (any other value counts as kNoPredecessor); several
// items may be bound to one. With one
// job the work runs on the calling thread, each item's emit right behind its
// work, exactly as a plain loop would. `window` 0 takes kWindowPerJob × jobs.
// `groups` is empty (no groups) or holds one group number per item, each
// below itemCount (outputFolderGroups); it is used only when its size is
// itemCount.
inline constexpr std::size_t kWindowPerJob = 32;
void runInOrder(std::size_t itemCount, unsigned jobs, std::span<const std::size_t> predecessors,
                const ItemWork& work, const ItemEmit& emit, std::size_t window = 0,
                std::span<const std::size_t> groups = {});

// For each item, a number that it shares with exactly the items whose
// outputs go into the same folder (the same sub-folder, compared byte for
// byte), each below the number of items.
std::vector<std::size_t> outputFolderGroups(std::span<const WorkItem> items);

}  // namespace lumquist
