#include "driver/driver.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/gallery/gallery_pages.h"
#include "driver/options/options.h"
#include "driver/options/usage.h"
#include "driver/outputs/output_kinds.h"
#include "driver/outputs/publish.h"
#include "driver/outputs/signals.h"
#include "driver/plan/input_files.h"
#include "driver/plan/work_plan.h"
#include "driver/reports/console.h"
#include "driver/reports/listing.h"
#include "driver/reports/progress.h"
#include "driver/reports/save_report.h"
#include "driver/reports/summary.h"
#include "driver/run/item_result.h"
#include "driver/run/ordered_executor.h"
#include "driver/run/take_apart.h"
#include "platform/folders.h"
#include "platform/streams.h"
#include "platform/temporary_file.h"

// A file's way through the program: the options; the plan (the arguments
// expanded, the inputs noted, the items bound and spread); the run (workers
// take the items apart, results emitted in item order); the outputs (each
// published into its folder); the reports (standard output, the progress
// line, the summary); the gallery pages last.

namespace lumquist {

namespace {

static_assert(kMaxJobs <= platform::kMaxTemporariesAtOnce, "every worker's temporary must be known to the signal handler");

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
  const RunPlan plan = planRun(options, arguments, outputFolder, allOutputSuffixes());
  const WorkItems& items = plan.items;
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
          takeApart(workers[worker], items[item], rules, result, item < plan.unclaimed.size() && plan.unclaimed[item]);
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
