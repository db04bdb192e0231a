#include "driver/outputs/publish.h"

#include <lumquist/container/result_messages.h>

#include "platform/folders.h"

namespace lumquist {

namespace {

// The failures of making and naming the file, rather than of finding the
// part it holds.
bool publicationFailure(ResultCode code) {
  return code == ERR_CANT_OPEN || code == ERR_BAD_WRITE || code == ERR_OUTPUT_REFUSED || code == ERR_BAD_READ ||
         code == ERR_INTERNAL;
}

}  // namespace

OutputMode PublishRules::mode() const {
  OutputMode mode(options.overwrite ? CreateMode::replace : CreateMode::exclusive, options.sync);
  mode.mayReplace = replacesNoInput;
  mode.replaceContext = &inputs;
  return mode;
}

bool somethingAt(std::string_view path) {
  platform::FileStatus status;
  return platform::statusOf(std::string(path), false, status) == 0;
}

Outcome settlePublication(Report& report, const PublishRules& rules, OutputFolder& folder, ResultCode code,
                          std::string_view progress, bool looked, std::string_view explanation) {
  const bool verbose = rules.options.verbose;
  const std::string& path = folder.outputPath();
  // The progress text is written with the outcome, so that a file that
  // appeared after a look reads exactly like one found by it.
  if (code == RESULT_OK) {
    reportSaved(report, verbose, progress, path);
    return Outcome::written;
  }
  if (code == RESULT_OUTPUT_EXISTS || (!looked && !rules.options.overwrite && somethingAt(path))) {
    reportExisting(report, verbose, path);
    return Outcome::existing;
  }
  if (const int error = folder.takeFailure(); error != 0) reportFolderFailure(report, folder.path(), error);
  const std::string_view message = code == ERR_OUTPUT_REFUSED ? kReplacesInputMessage
                                   : explanation.empty()      ? resultMessage(code)
                                                              : explanation;
  reportFailure(report, verbose, progress, path, message);
  return publicationFailure(code) ? Outcome::failed : Outcome::lacking;
}

}  // namespace lumquist
