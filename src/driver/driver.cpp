#include "driver/driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "container/digita_image.h"
#include "container/output_file.h"
#include "driver/console.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "driver/paths.h"
#include "driver/result_messages.h"
#include "driver/usage.h"

namespace lumquist {

namespace {

enum class Outcome { saved, skipped, failed };

// lstat, so that a symbolic link at the path counts as existing whether or
// not it points anywhere: it is never followed.
bool somethingExistsAt(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

void reportExisting(const DriverOptions& options, std::string_view path) {
  if (!options.verbose) return;
  writeOut(path);
  writeOut(" already exists, not overwriting\n");
}

Outcome saveOutput(DigitaImage& image, const OutputKind& output, const std::string& path,
                   const DriverOptions& options) {
  if (!options.overwrite && somethingExistsAt(path)) {
    reportExisting(options, path);
    return Outcome::skipped;
  }
  const CreateMode mode = options.overwrite ? CreateMode::replace : CreateMode::exclusive;
  const ResultCode code = output.save(image, path, options, mode);
  // The progress text is written once the save has answered, so that a file
  // that appeared after the check above reads exactly like one found by it.
  // Nothing else writes to stdout in between, so the bytes are in the same
  // order as if it had been written first.
  if (code == ERR_OUTPUT_EXISTS) {
    reportExisting(options, path);
    return Outcome::skipped;
  }
  if (options.verbose) {
    writeOut(output.progress);
    writeOut(path);
    writeOut("...");
  }
  if (code != RESULT_OK) {
    if (options.verbose) writeOut("error!\n");
    writeOut("Error while saving ");
    writeOut(path);
    writeOut("\n");
    const std::string_view explanation = output.explain ? output.explain(image, code) : std::string_view{};
    if (explanation.empty()) {
      printResultMessage(code);
    } else {
      writeOut(explanation);
      writeOut("\n");
    }
    return Outcome::failed;
  }
  if (options.verbose) writeOut("done.\n");
  return Outcome::saved;
}

// Returns false when the file could not be loaded or any output failed.
bool processFile(DigitaImage& image, std::string_view argument, const DriverOptions& options,
                 std::string& input, std::string& path) {
  input.assign(argument);
  const ResultCode loaded =
      image.load(input, options.extractPrimary ? PrimaryImageRead::atLoad : PrimaryImageRead::onDemand);
  if (loaded != RESULT_OK) {
    printResultMessage(loaded);
    writeOut("Error parsing file, skipping: ");
    writeOut(argument);
    writeOut("\n");
    return false;
  }
  const std::string_view stem = stemOf(argument);
  bool allSaved = true;
  for (const OutputKind& output : kOutputs) {
    if (!(options.*output.selected)) continue;
    if (output.needsAudio && !image.hasAudio()) continue;
    formatOutputPath(path, options.outputDirectory, stem, output.suffixFor(options));
    if (saveOutput(image, output, path, options) == Outcome::failed) allSaved = false;
  }
  return allSaved;
}

}  // namespace

int runDriver(int argc, char** argv) {
  DigitaImage image;
  DriverOptions options;
  int firstFile = 0;
  const CommandLine parsed = parseOptions(argc, argv, options, firstFile);
  if (parsed != CommandLine::processFiles) {
    if (parsed == CommandLine::showVersion) printVersion();
    else printUsage();
    std::fflush(stdout);
    return 0;
  }
  bool allSucceeded = true;
  // Reused for every file, so that a long run allocates no path per output.
  std::string input;
  std::string path;
  for (int i = firstFile; i < argc; ++i) {
    if (!processFile(image, argv[i], options, input, path)) allSucceeded = false;
  }
  std::fflush(stdout);
  return allSucceeded ? 0 : 1;
}

}  // namespace lumquist
