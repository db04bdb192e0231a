#pragma once

// The gallery of a run (--gallery): a card for every file, made by the worker
// while the file is loaded, and after the last file the pages of each output
// folder that received a card, written by the main thread. A folder's pages
// show what the folder holds: this run's cards merged with those of its
// record (driver/gallery/gallery_record.h), which keeps the cards of earlier
// runs for as long as one of their outputs is there.
//
// With -r the pages form a tree: every folder between the -o folder and a
// folder with cards gets a page too, each page links to the pages of its
// child folders and shows the trail of folders up to the -o folder.
//
// A card shows the outputs of its file that are there, written now or found
// existing, with one exception: where two files of one folder share a stem,
// the earlier one's outputs win their names and the later one finds them
// existing. Those are not its own, so its card leaves out every output it
// found existing under a name an earlier card of the folder shows (letters
// folded to one case, as the name would be on a camera card's file system),
// and says so.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <lumquist/image/digita_image.h>

#include "driver/plan/file_walk.h"
#include "driver/gallery/gallery.h"
#include "driver/run/item_result.h"
#include "driver/options/options.h"
#include "driver/outputs/publish.h"
#include "driver/reports/save_report.h"

namespace lumquist {

// The card of a loaded file whose outputs `outputsPresent` names (bit i for
// the i-th of kOutputs, as ItemResult holds them).
GalleryPhoto galleryCard(const DigitaImage& image, const WorkItem& item, const DriverOptions& options,
                         std::uint32_t outputsPresent);

// The card of a file that could not be loaded.
GalleryPhoto galleryFailureCard(const WorkItem& item, ResultCode code);

// The note on a card whose outputs were another file's.
inline constexpr std::string_view kSharedNamesNote =
    "Outputs named like an earlier file's are that file's and not shown here.";

class GalleryPages {
 public:
  // Takes the card out of `result`, if it has one. Called in item order.
  void add(const WorkItem& item, ItemResult& result);

  // Writes each folder's record and pages, like any other output
  // (driver/outputs/publish.h): published whole, never over an input. The
  // record (kGalleryRecordName) and the pages lumquist made are replaced
  // with or without -w; a page at a page's name that lumquist did not make
  // is left as it is, with a line on standard error, and counts as a failed
  // output. Pages of ours that the folder no longer needs are removed.
  // Their lines (as those of other outputs, the progress texts "Saving
  // gallery record " and "Saving gallery page ") and counts go to `report`,
  // in byte order of the folders.
  void write(const PublishRules& rules, Report& report);

 private:
  // What the work on one folder says: its lines and counts, and its lines
  // for standard error.
  struct FolderWork {
    Report report;
    std::string err;
  };
  // Merges the folder's record with this run's `cards`, writes the record
  // and the pages; returns what the folder and those below it hold.
  GalleryFolder writeFolder(const PublishRules& rules, const std::string& top, const std::string& folder,
                            std::vector<GalleryPhoto> cards, std::vector<GalleryFolder> children, FolderWork& work);

  struct Folder {
    std::vector<GalleryPhoto> photos;
    std::set<std::string> claimed;  // output names the cards show, letters folded
  };
  std::map<std::string, Folder> folders_;  // by output sub-folder
};

}  // namespace lumquist
