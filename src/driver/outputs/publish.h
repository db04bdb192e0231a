#pragma once

// Every file the run writes, the outputs of each photo and the gallery pages
// alike, is published here: in the run's mode (exclusively without -w; with
// -w replacing anything but an input; on disk first with --sync), into its
// output folder, made when the first file is published there, and with what
// came of it reported in the same words (driver/reports/save_report.h).

#include <string_view>

#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>

#include "driver/plan/input_files.h"
#include "driver/options/options.h"
#include "driver/outputs/output_folder.h"
#include "driver/reports/save_report.h"

namespace lumquist {

// What the run's rules for writing depend on.
struct PublishRules {
  const DriverOptions& options;
  const InputFiles& inputs;

  OutputMode mode() const;
};

enum class Outcome {
  written,
  existing,  // something is at the path, without -w: left as it is
  lacking,   // the photo has no such part: nothing to write
  failed,
};

// Whether anything at all is at `path`, a dangling symbolic link included.
bool somethingAt(std::string_view path);

// Reports what came of a save that gave `code`; `looked` says whether the
// path was looked at before it. Without -w, a failed save of a file not
// looked for is looked for now: a file that is there was to be left alone
// anyway, and is reported as existing, as a look first would have found it.
// `explanation` replaces the code's message when it is not empty.
Outcome settlePublication(Report& report, const PublishRules& rules, OutputFolder& folder, ResultCode code,
                          std::string_view progress, bool looked, std::string_view explanation);

// Publishes the file `stem` + `suffix` of `folder` with `save`, called as
// save(const OutputTarget&, OutputMode) -> ResultCode, and reports it under
// `progress`. `lookFirst`: without -w, whether to look for an existing file
// before making it; cleared once a look finds nothing, so that a fresh run
// makes a photo's later files without a look (a turn at the folder's lock
// each). `explain(code)` gives a failure's message in place of the code's, or
// an empty view for the code's own.
template <class SaveFn, class ExplainFn>
Outcome publish(Report& report, const PublishRules& rules, OutputFolder& folder, std::string_view stem,
                std::string_view suffix, std::string_view progress, bool& lookFirst, SaveFn&& save,
                ExplainFn&& explain) {
  const OutputTarget target = folder.target(stem, suffix);
  const bool looked = lookFirst && !rules.options.overwrite;
  if (looked) {
    if (somethingAt(folder.outputPath())) {
      reportExisting(report, rules.options.verbose, folder.outputPath());
      return Outcome::existing;
    }
    lookFirst = false;
  }
  const ResultCode code = save(target, rules.mode());
  const std::string_view explanation = code < RESULT_OK ? explain(code) : std::string_view{};
  return settlePublication(report, rules, folder, code, progress, looked, explanation);
}

}  // namespace lumquist
