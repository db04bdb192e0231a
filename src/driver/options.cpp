#include "driver/options.h"

#include <getopt.h>

namespace lumquist {

namespace {

constexpr const char* kOptionString = "jhvo:wAIPTS";

// Codes of the long options without a letter, outside the range of any character.
enum LongOnly : int { kVersion = 256, kThumbnailPng, kJson, kSync };

// Every letter's long alias returns the letter itself, so both spellings
// take the same path below.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"verbose", no_argument, nullptr, 'v'},
    {"properties", no_argument, nullptr, 'j'},
    {"overwrite", no_argument, nullptr, 'w'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"primary", no_argument, nullptr, 'P'},
    {"screen-nail", no_argument, nullptr, 'S'},
    {"thumbnail", no_argument, nullptr, 'T'},
    {"image-info", no_argument, nullptr, 'I'},
    {"audio", no_argument, nullptr, 'A'},
    {"thumbnail-png", no_argument, nullptr, kThumbnailPng},
    {"json", no_argument, nullptr, kJson},
    {"sync", no_argument, nullptr, kSync},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

void selectExtraction(bool& field, DriverOptions& options) {
  field = true;
  options.anyExtractionNamed = true;
}

}  // namespace

CommandLine parseOptions(int argc, char** argv, DriverOptions& options, int& firstFile) {
  options = DriverOptions{};
  // 0 makes GNU getopt start afresh, rereading POSIXLY_CORRECT.
  optind = 0;
  for (int c; (c = getopt_long(argc, argv, kOptionString, kLongOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h': return CommandLine::showUsage;
      case kVersion: return CommandLine::showVersion;
      case 'o': options.outputDirectory = optarg; break;
      case 'v': options.verbose = true; break;
      case 'j': options.propertiesFormat = true; break;
      case 'w': options.overwrite = true; break;
      case 'P': selectExtraction(options.extractPrimary, options); break;
      case 'I': selectExtraction(options.extractImageInfo, options); break;
      case 'S': selectExtraction(options.extractScreenNail, options); break;
      case 'T': selectExtraction(options.extractThumbnail, options); break;
      case 'A': selectExtraction(options.extractAudio, options); break;
      case kThumbnailPng: options.thumbnailPng = true; break;
      case kJson: options.json = true; break;
      case kSync: options.sync = true; break;
      default: break;  // getopt has written its diagnostic
    }
  }
  if (!options.anyExtractionNamed) {
    options.extractPrimary = options.extractImageInfo = options.extractScreenNail = true;
    options.extractThumbnail = options.extractAudio = true;
  }
  options.extractThumbnailPng = options.thumbnailPng && options.extractThumbnail;
  if (optind >= argc) return CommandLine::showUsage;
  firstFile = optind;
  return CommandLine::processFiles;
}

}  // namespace lumquist
