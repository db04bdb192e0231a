#include "driver/run/take_apart.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <lumquist/container/result_messages.h>

#include "driver/gallery/gallery_pages.h"
#include "driver/outputs/output_kinds.h"
#include "driver/reports/file_lines.h"

namespace lumquist {

namespace {

static_assert(kOutputs.size() <= 32, "an ItemResult holds one bit per output");

std::uint32_t outputBit(std::size_t index) { return std::uint32_t{1} << index; }

// Whether the item is to have the output: selected, or standing in for an
// output its photo has no part for.
bool wanted(const OutputKind& output, const DriverOptions& options, const ItemResult& result) {
  if (options.*output.selected) return true;
  return output.standIn != nullptr && options.*output.standIn &&
         (result.outputsLacking & outputBit(output.standsInFor)) != 0;
}

// With --keep-time, the time a photo's outputs carry: its capture time as
// local time, or the input file's own time where the photo has none or the
// system cannot give that one (which -v says).
std::optional<FileTime> keptTime(const DigitaImage& image, bool verbose, std::string& out) {
  std::optional<CaptureTime> captured;
  if (image.getCaptureTime(captured) == RESULT_OK && captured) {
    if (const std::optional<FileTime> local = localFileTime(*captured)) return local;
    if (verbose) {
      out.append("Capture time ").append(isoDateTime(*captured)).append(" is no time of this system; the outputs of ");
      out.append(image.sourcePath()).append(" keep the input's time.\n");
    }
  }
  std::optional<FileTime> input;
  if (image.getInputFileTime(input) != RESULT_OK) return std::nullopt;
  return input;
}

}  // namespace

void takeApart(Worker& worker, const WorkItem& item, const PublishRules& rules, ItemResult& result,
               bool unclaimed) {
  if (item.kind() != WorkItem::Kind::file) {
    appendFolderReport(result.out, item);
    result.counts.filesNotLoaded = 1;
    return;
  }
  const DriverOptions& options = rules.options;
  const std::string path = item.path();
  result.loadCode =
      worker.image.load(path, options.extractPrimary ? PrimaryImageRead::atLoad : PrimaryImageRead::onDemand);
  if (result.loadCode != RESULT_OK) {
    // Perhaps a folder named without -r, found only now.
    if (namesUnwalkedFolder(item)) {
      appendFolderReport(result.out, WorkItem::Kind::folderWithoutRecursion, path);
    } else {
      appendLoadFailure(result.out, result.loadCode, path);
      if (options.gallery) result.card = galleryFailureCard(item, result.loadCode);
    }
    result.counts.filesNotLoaded = 1;
    return;
  }
  result.counts.filesTakenApart = 1;
  worker.folder.moveTo(options.outputDirectory, item.subFolder());
  const std::optional<FileTime> modified =
      options.keepTime ? keptTime(worker.image, options.verbose, result.out) : std::nullopt;
  bool lookFirst = !unclaimed;
  for (std::size_t index = 0; index < kOutputs.size(); ++index) {
    const OutputKind& output = kOutputs[index];
    if (!wanted(output, options, result)) continue;
    if (output.needsAudio && !worker.image.hasAudio()) continue;
    const Outcome outcome = publish(
        result, rules, worker.folder, item.stem(), output.suffixFor(options), output.progress, lookFirst,
        [&](const OutputTarget& target, OutputMode mode) {
          mode.modified = modified;
          return output.save(worker.image, target, options, mode);
        },
        [&](ResultCode code) {
          return output.explain != nullptr ? output.explain(worker.image, code) : std::string_view{};
        });
    if (outcome == Outcome::written) result.outputsWritten |= outputBit(index);
    if (outcome == Outcome::written || outcome == Outcome::existing) result.outputsPresent |= outputBit(index);
    if (outcome == Outcome::lacking) result.outputsLacking |= outputBit(index);
  }
  if (options.gallery) result.card = galleryCard(worker.image, item, options, result.outputsPresent);
  // A worker between items holds neither the file's bytes nor its descriptor.
  worker.image.clear();
}

void listItem(Worker& worker, const WorkItem& item, ListingForm form, ItemResult& result) {
  if (item.kind() != WorkItem::Kind::file) {
    appendListingFailure(result.out, form, item.path(), folderProblem(item));
    result.counts.filesNotLoaded = 1;
    return;
  }
  const std::string path = item.path();
  ResultCode code = worker.image.load(path, PrimaryImageRead::onDemand);
  ListingFacts facts;
  if (code == RESULT_OK) code = gatherListing(worker.image, facts);
  result.loadCode = code;
  worker.image.clear();
  if (code != RESULT_OK) {
    appendListingFailure(result.out, form, path,
                         namesUnwalkedFolder(item) ? folderProblem(WorkItem::Kind::folderWithoutRecursion)
                                                   : resultMessage(code));
    result.counts.filesNotLoaded = 1;
    return;
  }
  appendListing(result.out, form, path, facts);
  result.counts.filesTakenApart = 1;
}

}  // namespace lumquist
