#include "driver/options.h"

#include <unistd.h>

namespace lumquist {

namespace {

constexpr const char* kOptionString = "jhvo:wAIPTS";

void selectExtraction(bool& field, DriverOptions& options) {
  field = true;
  options.anyExtractionNamed = true;
}

}  // namespace

CommandLine parseOptions(int argc, char** argv, DriverOptions& options, int& firstFile) {
  options = DriverOptions{};
  // 0 makes GNU getopt start afresh, rereading POSIXLY_CORRECT.
  optind = 0;
  for (int c; (c = getopt(argc, argv, kOptionString)) != -1;) {
    switch (c) {
      case 'h': return CommandLine::showUsage;
      case 'o': options.outputDirectory = optarg; break;
      case 'v': options.verbose = true; break;
      case 'j': options.propertiesFormat = true; break;
      case 'w': options.overwrite = true; break;
      case 'P': selectExtraction(options.extractPrimary, options); break;
      case 'I': selectExtraction(options.extractImageInfo, options); break;
      case 'S': selectExtraction(options.extractScreenNail, options); break;
      case 'T': selectExtraction(options.extractThumbnail, options); break;
      case 'A': selectExtraction(options.extractAudio, options); break;
      default: break;  // getopt has written its diagnostic
    }
  }
  if (!options.anyExtractionNamed) {
    options.extractPrimary = options.extractImageInfo = options.extractScreenNail = true;
    options.extractThumbnail = options.extractAudio = true;
  }
  if (optind >= argc) return CommandLine::showUsage;
  firstFile = optind;
  return CommandLine::processFiles;
}

}  // namespace lumquist
