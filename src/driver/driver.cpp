#include "driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/output_file.h>
#include <lumquist/image/digita_image.h>

#include "platform/streams.h"
#include "platform/temporary_file.h"
#include "driver/console.h"
#include "driver/file_walk.h"
#include "driver/gallery_pages.h"
#include "driver/input_files.h"
#include "driver/item_result.h"
#include "driver/listing.h"
#include "driver/options.h"
#include "driver/ordered_executor.h"
#include "driver/outputs.h"
#include "driver/paths.h"
#include "driver/progress.h"
#include "driver/result_messages.h"
#include "driver/save_report.h"
#include "driver/signals.h"
#include "driver/summary.h"
#include "driver/usage.h"
#include "driver/work_plan.h"

namespace lumquist {

namespace {

static_assert(kOutputs.size() <= 32, "an ItemResult holds one bit per output");
static_assert(kMaxJobs <= platform::kMaxTemporariesAtOnce, "every worker's temporary must be known to the signal handler");

// What one worker holds: used by one item at a time, reused from item to
// item so that a long run allocates next to nothing per output.
struct Worker {
  DigitaImage image;
  OutputFolders folders;
  std::string folder;  // the item's output folder
  std::string path;    // the output being saved
};

// The parts of a run every item reads, none of them written once work starts.
struct RunContext {
  const DriverOptions& options;
  const InputFiles& inputs;
};

std::uint32_t outputBit(std::size_t index) { return std::uint32_t{1} << index; }

void outputExisting(ItemResult& result, std::size_t index, const DriverOptions& options, std::string_view path) {
  result.outputsPresent |= outputBit(index);
  reportExisting(result.out, result.counts, options.verbose, path);
}

void outputFailed(ItemResult& result, const OutputKind& output, std::string_view path, const DriverOptions& options,
                  std::string_view message) {
  reportFailure(result.out, result.counts, options.verbose, output.progress, path, message);
}

// `lookFirst`: whether to look for an existing output before making it.
// Without -w a save never replaces anything: one that finds its path taken
// reports it exactly as the look would have, so the look only spares the
// writing of an output that is there already, as on a rerun. Once a look
// finds nothing, the item's later outputs are saved without one: on a fresh
// run that spares a lookup (and a turn at the folder's lock) per output.
void saveOutput(Worker& worker, std::size_t index, const RunContext& run, bool& lookFirst, ItemResult& result) {
  const OutputKind& output = kOutputs[index];
  const DriverOptions& options = run.options;
  const std::string& path = worker.path;
  // lstat, so that a symbolic link at the path counts as existing whether or
  // not it points anywhere: it is never followed. With -w nothing is looked
  // at before the save: it asks replacesNoInput when it finds the path taken.
  struct stat entry {};
  if (lookFirst) {
    if (lstat(path.c_str(), &entry) == 0) {
      outputExisting(result, index, options, path);
      return;
    }
    lookFirst = false;
  }
  OutputMode mode(options.overwrite ? CreateMode::replace : CreateMode::exclusive, options.sync);
  mode.mayReplace = replacesNoInput;
  mode.replaceContext = &run.inputs;
  const ResultCode code = output.save(worker.image, path, options, mode);
  if (code == ERR_OUTPUT_REFUSED) {
    outputFailed(result, output, path, options, kReplacesInputMessage);
    return;
  }
  // The progress text is written with the outcome, so that a file that
  // appeared after the check above reads exactly like one found by it.
  if (code == RESULT_OUTPUT_EXISTS) {
    outputExisting(result, index, options, path);
    return;
  }
  if (code != RESULT_OK) {
    const std::string_view explanation = output.explain ? output.explain(worker.image, code) : std::string_view{};
    outputFailed(result, output, path, options, explanation.empty() ? resultMessage(code) : explanation);
    return;
  }
  result.outputsWritten |= outputBit(index);
  result.outputsPresent |= outputBit(index);
  reportSaved(result.out, result.counts, options.verbose, output.progress, path);
}

// Whether the item is to have the output: selected, or standing in for an
// output it has not got.
bool wanted(const OutputKind& output, const DriverOptions& options, const ItemResult& result) {
  if (options.*output.selected) return true;
  return output.standIn != nullptr && options.*output.standIn &&
         (result.outputsPresent & outputBit(output.standsInFor)) == 0;
}

void extractItem(Worker& worker, const WorkItem& item, const RunContext& run, ItemResult& result) {
  if (item.kind != WorkItem::Kind::file) {
    appendFolderReport(result.out, item);
    result.counts.filesNotLoaded = 1;
    return;
  }
  const DriverOptions& options = run.options;
  result.loadCode =
      worker.image.load(item.path, options.extractPrimary ? PrimaryImageRead::atLoad : PrimaryImageRead::onDemand);
  if (result.loadCode != RESULT_OK) {
    if (const std::optional<WorkItem> folder = unwalkedFolder(item)) {
      appendFolderReport(result.out, *folder);
      result.counts.filesNotLoaded = 1;
      return;
    }
    result.out.append(resultMessage(result.loadCode));
    result.out.append("\nError parsing file, skipping: ");
    result.out.append(item.path);
    result.out.append("\n");
    result.counts.filesNotLoaded = 1;
    if (options.gallery) result.card = galleryFailureCard(item, result.loadCode);
    return;
  }
  result.counts.filesTakenApart = 1;
  formatOutputFolder(worker.folder, options.outputDirectory, item.subFolder);
  bool folderMade = false;
  bool lookFirst = !options.overwrite;
  for (std::size_t index = 0; index < kOutputs.size(); ++index) {
    const OutputKind& output = kOutputs[index];
    if (!wanted(output, options, result)) continue;
    if (output.needsAudio && !worker.image.hasAudio()) continue;
    // Made only for a file that loaded, so that a folder of failures leaves
    // nothing behind; a folder that cannot be made fails each save in it.
    if (!folderMade) {
      worker.folders.ensure(options.outputDirectory, item.subFolder);
      folderMade = true;
    }
    formatOutputPath(worker.path, worker.folder, item.stem, output.suffixFor(options));
    saveOutput(worker, index, run, lookFirst, result);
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
    const std::optional<WorkItem> folder = unwalkedFolder(item);
    appendListingFailure(result.out, form, item.path, folder ? folderProblem(*folder) : resultMessage(code));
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
  struct stat status {};
  const int error = stat(folder.c_str(), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (error == 0) {
    identity = FileIdentity{status.st_dev, status.st_ino};
    return true;
  }
  writeDiagnostic("output folder '" + folder + "'", std::strerror(error));
  return false;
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

  // The whole work is known before the first file is read: no output of any
  // file can replace a file still to come (the inputs are looked up when a
  // save first finds its name taken), and the walk never takes what the run
  // writes.
  const std::vector<std::string_view> arguments(argv + firstFile, argv + argc);
  const std::vector<WorkItem> items = expandArguments(arguments, options.recursive, outputFolder);
  const InputFiles inputs(items);
  if (!options.list) removeTemporariesOnSignals();

  // Items that write outputs of the same name run in argument order, so the
  // same one wins as in a single thread; a listing writes nothing.
  const std::vector<std::size_t> predecessors =
      options.list ? std::vector<std::size_t>{} : sharedNamePredecessors(items);
  // Workers spread over the output folders, so that they do not all queue for one folder's lock.
  const std::vector<std::size_t> groups = options.list ? std::vector<std::size_t>{} : outputFolderGroups(items);
  const unsigned jobs = std::min(effectiveJobs(options.jobs, items.size()), kMaxJobs);
  const auto workers = std::make_unique<Worker[]>(jobs);
  const RunContext run{options, inputs};
  const ListingForm form = options.json ? ListingForm::jsonLines : ListingForm::text;

  const bool stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
  ProgressLine progress(STDERR_FILENO,
                        wantsProgressLine(isatty(STDERR_FILENO) == 1, items.size(), options.verbose,
                                          options.noProgress, options.quiet),
                        items.size(), ProgressLine::Clock::now());
  RunCounts total;
  GalleryPages gallery;
  std::size_t done = 0;
  runInOrder<ItemResult>(
      items.size(), jobs, predecessors,
      [&](unsigned worker, std::size_t item, ItemResult& result) {
        if (options.list) {
          listItem(workers[worker], items[item], form, result);
        } else {
          extractItem(workers[worker], items[item], run, result);
        }
      },
      [&](std::size_t item, ItemResult& result) {
        if (stdoutIsTerminal && !result.out.empty()) progress.erase();
        out.write(result.out);
        total += result.counts;
        gallery.add(items[item], result);
        progress.update(++done, ProgressLine::Clock::now());
      },
      0, groups);
  progress.finish();
  if (options.gallery) {
    std::string pageLines;
    gallery.write(options, inputs, pageLines, total);
    out.write(pageLines);
  }
  const bool stdoutWritten = out.finish();
  if (wantsSummary(items.size(), options.quiet)) writeError(formatSummary(total, options.list));
  return stdoutWritten && total.allSucceeded() ? 0 : 1;
}

}  // namespace lumquist
