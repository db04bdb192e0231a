#include "driver/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <lumquist/container/digita_image.h>
#include <lumquist/container/output_file.h>

#include "driver/console.h"
#include "driver/file_report.h"
#include "driver/input_files.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "driver/paths.h"
#include "driver/result_messages.h"
#include "driver/signals.h"
#include "driver/usage.h"

namespace lumquist {

namespace {

inline constexpr std::string_view kReplacesInputMessage = "The output would replace an input file.";

void reportExisting(FileReport& report, const DriverOptions& options, std::string_view path) {
  ++report.skipped;
  if (!options.verbose) return;
  report.append(path);
  report.append(" already exists, not overwriting\n");
}

void reportFailure(FileReport& report, const OutputKind& output, std::string_view path,
                   const DriverOptions& options, std::string_view message) {
  ++report.failed;
  if (options.verbose) {
    report.append(output.progress);
    report.append(path);
    report.append("...error!\n");
  }
  report.append("Error while saving ");
  report.append(path);
  report.append("\n");
  report.append(message);
  report.append("\n");
}

// The check of a save with -w that finds its path taken: no input may go.
bool replacesNoInput(const std::string& path, const void* inputs) {
  struct stat entry {};
  // Gone meanwhile: the save then replaces nothing.
  if (lstat(path.c_str(), &entry) != 0) return true;
  return !static_cast<const InputFiles*>(inputs)->wouldReplace(path, entry);
}

void saveOutput(DigitaImage& image, const OutputKind& output, const std::string& path, const DriverOptions& options,
                const InputFiles& inputs, FileReport& report) {
  // lstat, so that a symbolic link at the path counts as existing whether or
  // not it points anywhere: it is never followed. With -w nothing is looked
  // at before the save: it asks replacesNoInput when it finds the path taken.
  struct stat entry {};
  if (!options.overwrite && lstat(path.c_str(), &entry) == 0) {
    reportExisting(report, options, path);
    return;
  }
  OutputMode mode(options.overwrite ? CreateMode::replace : CreateMode::exclusive, options.sync);
  mode.mayReplace = replacesNoInput;
  mode.replaceContext = &inputs;
  const ResultCode code = output.save(image, path, options, mode);
  if (code == ERR_OUTPUT_REFUSED) {
    reportFailure(report, output, path, options, kReplacesInputMessage);
    return;
  }
  // The progress text is written with the outcome, so that a file that
  // appeared after the check above reads exactly like one found by it.
  if (code == RESULT_OUTPUT_EXISTS) {
    reportExisting(report, options, path);
    return;
  }
  if (code != RESULT_OK) {
    const std::string_view explanation = output.explain ? output.explain(image, code) : std::string_view{};
    reportFailure(report, output, path, options, explanation.empty() ? resultMessage(code) : explanation);
    return;
  }
  ++report.saved;
  if (!options.verbose) return;
  report.append(output.progress);
  report.append(path);
  report.append("...done.\n");
}

void processFile(DigitaImage& image, std::string_view argument, const DriverOptions& options,
                 const InputFiles& inputs, std::string& input, std::string& path, FileReport& report) {
  report.reset();
  input.assign(argument);
  const ResultCode loaded =
      image.load(input, options.extractPrimary ? PrimaryImageRead::atLoad : PrimaryImageRead::onDemand);
  if (loaded != RESULT_OK) {
    report.append(resultMessage(loaded));
    report.append("\nError parsing file, skipping: ");
    report.append(argument);
    report.append("\n");
    return;
  }
  report.loaded = true;
  const std::string_view stem = stemOf(argument);
  for (const OutputKind& output : kOutputs) {
    if (!(options.*output.selected)) continue;
    if (output.needsAudio && !image.hasAudio()) continue;
    formatOutputPath(path, options.outputDirectory, stem, output.suffixFor(options));
    saveOutput(image, output, path, options, inputs, report);
  }
}

// The folder is never created: a missing one is a mistake to report at once,
// before every output of every file fails on it (and "" would mean "/").
bool outputFolderExists(const std::string& folder) {
  struct stat status {};
  const int error = stat(folder.c_str(), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (error == 0) return true;
  writeDiagnostic("output folder '" + folder + "'", std::strerror(error));
  return false;
}

}  // namespace

int runDriver(int argc, char** argv) {
  DigitaImage image;
  DriverOptions options;
  StandardOutput out;
  int firstFile = 0;
  const CommandLine parsed = parseOptions(argc, argv, options, firstFile);
  if (parsed != CommandLine::processFiles) {
    out.write(parsed == CommandLine::showVersion ? versionText() : usageText());
    return out.finish() ? 0 : 1;
  }
  if (!outputFolderExists(options.outputDirectory)) return 1;
  // Taken before the first file is read, so that no output of any file can
  // replace a file still to come.
  InputFiles inputs;
  for (int i = firstFile; i < argc; ++i) inputs.record(argv[i]);
  inputs.seal();
  removeTemporariesOnSignals();

  bool allSucceeded = true;
  // Reused for every file, so that a long run allocates nothing per output.
  std::string input;
  std::string path;
  FileReport report;
  for (int i = firstFile; i < argc; ++i) {
    processFile(image, argv[i], options, inputs, input, path, report);
    out.write(report.text);
    if (!report.succeeded()) allSucceeded = false;
  }
  return out.finish() && allSucceeded ? 0 : 1;
}

}  // namespace lumquist
