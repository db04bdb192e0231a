#include "driver/driver.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <lumquist/container/result_messages.h>
#include <lumquist/image/digita_image.h>

#include "driver/console.h"
#include "driver/file_walk.h"
#include "driver/gallery_pages.h"
#include "driver/input_files.h"
#include "driver/item_result.h"
#include "driver/listing.h"
#include "driver/options.h"
#include "driver/ordered_executor.h"
#include "driver/output_folder.h"
#include "driver/outputs.h"
#include "driver/progress.h"
#include "driver/publish.h"
#include "driver/save_report.h"
#include "driver/signals.h"
#include "driver/summary.h"
#include "driver/usage.h"
#include "driver/work_plan.h"
#include "platform/folders.h"
#include "platform/streams.h"
#include "platform/temporary_file.h"

namespace lumquist {

namespace {

static_assert(kOutputs.size() <= 32, "an ItemResult holds one bit per output");
static_assert(kMaxJobs <= platform::kMaxTemporariesAtOnce, "every worker's temporary must be known to the signal handler");

// What one worker holds: used by one item at a time, reused from item to
// item so that a long run allocates next to nothing per output.
struct Worker {
  DigitaImage image;
  OutputFolder folder;
};

// The work of a run, decided before the first file is read.
struct RunPlan {
  std::vector<WorkItem> items;
  std::optional<std::string> skippedFolder;  // the -o folder, met by the walk and left out
  Precedence precedence;
  std::vector<std::size_t> groups;
  unsigned jobs = 1;
};

std::uint32_t outputBit(std::size_t index) { return std::uint32_t{1} << index; }

// Whether the item is to have the output: selected, or standing in for an
// output its photo has no part for.
bool wanted(const OutputKind& output, const DriverOptions& options, const ItemResult& result) {
  if (options.*output.selected) return true;
  return output.standIn != nullptr && options.*output.standIn &&
         (result.outputsLacking & outputBit(output.standsInFor)) != 0;
}

void appendLoadFailure(ItemResult& result, const WorkItem& item) {
  result.out.append(resultMessage(result.loadCode));
  result.out.append("\nError parsing file, skipping: ");
  result.out.append(item.path);
  result.out.append("\n");
  result.counts.filesNotLoaded = 1;
}

void extractItem(Worker& worker, const WorkItem& item, const PublishRules& rules, ItemResult& result) {
  if (item.kind != WorkItem::Kind::file) {
    appendFolderReport(result.out, item);
    result.counts.filesNotLoaded = 1;
    return;
  }
  const DriverOptions& options = rules.options;
  result.loadCode =
      worker.image.load(item.path, options.extractPrimary ? PrimaryImageRead::atLoad : PrimaryImageRead::onDemand);
  if (result.loadCode != RESULT_OK) {
    appendLoadFailure(result, item);
    if (options.gallery) result.card = galleryFailureCard(item, result.loadCode);
    return;
  }
  result.counts.filesTakenApart = 1;
  worker.folder.moveTo(options.outputDirectory, item.subFolder);
  bool lookFirst = true;
  for (std::size_t index = 0; index < kOutputs.size(); ++index) {
    const OutputKind& output = kOutputs[index];
    if (!wanted(output, options, result)) continue;
    if (output.needsAudio && !worker.image.hasAudio()) continue;
    const Outcome outcome = publish(
        result, rules, worker.folder, item.stem, output.suffixFor(options), output.progress, lookFirst,
        [&](const OutputTarget& target, OutputMode mode) { return output.save(worker.image, target, options, mode); },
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
  if (item.kind != WorkItem::Kind::file) {
    appendListingFailure(result.out, form, item.path, folderProblem(item));
    result.counts.filesNotLoaded = 1;
    return;
  }
  ResultCode code = worker.image.load(item.path, PrimaryImageRead::onDemand);
  ListingFacts facts;
  if (code == RESULT_OK) code = gatherListing(worker.image, facts);
  result.loadCode = code;
  worker.image.clear();
  if (code != RESULT_OK) {
    appendListingFailure(result.out, form, item.path, resultMessage(code));
    result.counts.filesNotLoaded = 1;
    return;
  }
  appendListing(result.out, form, item.path, facts);
  result.counts.filesTakenApart = 1;
}

// The folder is never created: a missing one is a mistake to report at once,
// before every output of every file fails on it (and "" would mean "/").
// `identity` is the folder's, for the walk to pass over.
bool checkOutputFolder(const std::string& folder, std::optional<FileIdentity>& identity) {
  platform::FileStatus status;
  int error = platform::statusOf(folder, true, status);
  if (error == 0 && status.type != platform::FileType::folder) error = ENOTDIR;
  if (error == 0) {
    identity = status.identity;
    return true;
  }
  writeDiagnostic("output folder '" + folder + "'", std::error_code(error, std::generic_category()).message());
  return false;
}

RunPlan planRun(const DriverOptions& options, std::span<const std::string_view> arguments,
                std::optional<FileIdentity> outputFolder) {
  RunPlan plan;
  Expansion expansion = expandArguments(arguments, options.recursive, outputFolder);
  plan.items = std::move(expansion.items);
  plan.skippedFolder = std::move(expansion.skippedFolder);
  // A listing writes nothing: nothing to order, nothing to spread.
  if (!options.list) {
    // Items that write outputs of the same name run in argument order, so
    // the same one wins as in a single thread; an item that reads an earlier
    // one's output runs after it.
    plan.precedence = Precedence(sharedNamePredecessors(plan.items));
    const std::vector<std::string_view> suffixes = allOutputSuffixes();
    bindReadersOfOutputs(plan.items, options.outputDirectory, suffixes, plan.precedence);
    // Workers spread over the output folders, so that they do not all queue
    // for one folder's lock.
    plan.groups = outputFolderGroups(plan.items);
  }
  plan.jobs = std::min(effectiveJobs(options.jobs, plan.items.size()), kMaxJobs);
  return plan;
}

}  // namespace

int runDriver(int argc, char** argv) {
  DriverOptions options;
  StandardOutput out;
  int firstFile = 0;
  const CommandLine parsed = parseOptions(argc, argv, options, firstFile);
  if (parsed == CommandLine::badOption) return 1;
  if (parsed != CommandLine::processFiles) {
    out.write(parsed == CommandLine::showVersion ? versionText() : usageText());
    return out.finish() ? 0 : 1;
  }
  // A listing writes nothing, so it has no output folder to check or to keep out of the walk.
  std::optional<FileIdentity> outputFolder;
  if (!options.list && !checkOutputFolder(options.outputDirectory, outputFolder)) return 1;

  // The whole work is known before the first file is read: the inputs are
  // the files there now, no output of any file can replace one of them, and
  // the walk never takes what the run writes.
  const std::vector<std::string_view> arguments(argv + firstFile, argv + argc);
  const RunPlan plan = planRun(options, arguments, outputFolder);
  const std::vector<WorkItem>& items = plan.items;
  if (plan.skippedFolder && !options.quiet) {
    writeError("lumquist: not walking the output folder " + *plan.skippedFolder + "\n");
  }
  const InputFiles inputs(items);
  if (!options.list) removeTemporariesOnSignals();

  const auto workers = std::make_unique<Worker[]>(plan.jobs);
  const PublishRules rules{options, inputs};
  const ListingForm form = options.json ? ListingForm::jsonLines : ListingForm::text;

  const bool stdoutIsTerminal = platform::isTerminal(platform::kStandardOutput);
  ProgressLine progress(platform::kStandardError,
                        wantsProgressLine(platform::isTerminal(platform::kStandardError), items.size(),
                                          options.verbose, options.noProgress, options.quiet),
                        items.size(), ProgressLine::Clock::now());
  RunCounts total;
  GalleryPages gallery;
  std::set<std::string, std::less<>> foldersNoted;
  std::size_t done = 0;
  runInOrder<ItemResult>(
      items.size(), plan.jobs, plan.precedence,
      [&](unsigned worker, std::size_t item, ItemResult& result) {
        if (options.list) {
          listItem(workers[worker], items[item], form, result);
        } else {
          extractItem(workers[worker], items[item], rules, result);
        }
      },
      [&](std::size_t item, ItemResult& result) {
        dropRepeatedNotices(result, foldersNoted);
        if (stdoutIsTerminal && !result.out.empty()) progress.erase();
        out.write(result.out);
        total += result.counts;
        gallery.add(items[item], result);
        progress.update(++done, ProgressLine::Clock::now());
      },
      0, plan.groups);
  progress.finish();
  if (options.gallery) {
    Report pages;
    gallery.write(rules, pages);
    dropRepeatedNotices(pages, foldersNoted);
    out.write(pages.out);
    total += pages.counts;
  }
  const bool stdoutWritten = out.finish();
  if (wantsSummary(items.size(), options.quiet)) writeError(formatSummary(total, options.list));
  return stdoutWritten && total.allSucceeded() ? 0 : 1;
}

}  // namespace lumquist
