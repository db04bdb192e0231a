#pragma once

// What the driver makes of one work item, handed from its worker to the
// emitter on the main thread.

#include <cstdint>
#include <optional>
#include <string>

#include <lumquist/container/result_code.h>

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

}  // namespace lumquist
