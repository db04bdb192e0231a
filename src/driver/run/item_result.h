#pragma once

// What the driver makes of one work item, handed from its worker to the
// emitter on the main thread.

#include <cstdint>
#include <optional>
#include <string>

#include <lumquist/container/result_code.h>

#include "driver/gallery/gallery.h"
#include "driver/reports/save_report.h"

namespace lumquist {

// Its lines and counts (the Report), and what the emitter needs besides.
struct ItemResult : Report {
  // What a page of the run's results (a gallery) needs beside the item itself
  // (its path, output sub-folder and stem): the load's code (ERR_NOT_LOADED
  // for a folder item, which is never loaded), and the outputs by their
  // place in the driver's table of outputs, bit i for the i-th: those this
  // run wrote, and those that are there now, written or found existing.
  ResultCode loadCode = ERR_NOT_LOADED;
  std::uint32_t outputsWritten = 0;
  std::uint32_t outputsPresent = 0;
  // Those the photo has no part for (their save found nothing to write).
  std::uint32_t outputsLacking = 0;
  // With --gallery: the file's card, made while it was loaded.
  std::optional<GalleryPhoto> card;
};

}  // namespace lumquist
