#pragma once

// The work on one item of the run, on whichever worker runs it: a file
// loaded and its outputs published (or, with --list, its line made), or the
// lines of a folder item. Everything it says goes into the item's result,
// which the emitter writes in the run's order.

#include <lumquist/image/digita_image.h>

#include "driver/outputs/output_folder.h"
#include "driver/outputs/publish.h"
#include "driver/plan/file_walk.h"
#include "driver/reports/listing.h"
#include "driver/run/item_result.h"

namespace lumquist {

// What one worker holds: used by one item at a time, reused from item to
// item so that a long run allocates next to nothing per output.
struct Worker {
  DigitaImage image;
  OutputFolder folder;
};

// Loads the item's file and publishes each output the options want, in the
// order of the outputs' table, as `rules` say. `unclaimed`: the names are
// known to be free (outputsUnclaimed), so the first output is made without
// a look for a file already there.
void takeApart(Worker& worker, const WorkItem& item, const PublishRules& rules, ItemResult& result,
               bool unclaimed = false);

// Loads the item's file and makes its listing line, in `form`.
void listItem(Worker& worker, const WorkItem& item, ListingForm form, ItemResult& result);

}  // namespace lumquist
