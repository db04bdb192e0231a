#include "driver/options/options.h"

#include <getopt.h>

#include <string>
#include <string_view>

#include "driver/reports/console.h"

namespace lumquist {

namespace {

constexpr const char* kOptionString = "jhvo:wAIPTSrJ:lq";

// Codes of the long options without a letter, outside the range of any character.
enum LongOnly : int { kVersion = 256, kThumbnailPng, kJson, kSync, kNoProgress, kGallery, kExif, kKeepTime };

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
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'J'},
    {"list", no_argument, nullptr, 'l'},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"gallery", no_argument, nullptr, kGallery},
    {"exif", no_argument, nullptr, kExif},
    {"keep-time", no_argument, nullptr, kKeepTime},
    {nullptr, 0, nullptr, 0},
};

void selectExtraction(bool& field, DriverOptions& options) {
  field = true;
  options.anyExtractionNamed = true;
}

// A whole number of decimal digits, 0 to kMaxJobs; nothing else (no sign,
// no blank, no suffix).
bool parseJobs(std::string_view text, unsigned& jobs) {
  if (text.empty()) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > kMaxJobs) return false;
  }
  jobs = value;
  return true;
}

void reportBadJobs(bool longForm, const char* value) {
  writeDiagnostic(std::string(longForm ? "--jobs" : "-J") + " '" + value + "'",
                  "not a number of jobs (1 to " + std::to_string(kMaxJobs) + ", or 0 for one per processor)");
}

}  // namespace

CommandLine parseOptions(int argc, char** argv, DriverOptions& options, int& firstFile) {
  options = DriverOptions{};
  // 0 makes GNU getopt start afresh, rereading POSIXLY_CORRECT.
  optind = 0;
  int longIndex = -1;
  for (int c; (c = getopt_long(argc, argv, kOptionString, kLongOptions, &longIndex)) != -1; longIndex = -1) {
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
      case 'r': options.recursive = true; break;
      case 'J':
        if (!parseJobs(optarg, options.jobs)) {
          reportBadJobs(longIndex >= 0, optarg);
          return CommandLine::badOption;
        }
        break;
      case 'l': options.list = true; break;
      case 'q': options.quiet = true; break;
      case kNoProgress: options.noProgress = true; break;
      case kGallery: options.gallery = true; break;
      case kExif: options.exif = true; break;
      case kKeepTime: options.keepTime = true; break;
      default: break;  // getopt has written its diagnostic
    }
  }
  if (!options.anyExtractionNamed) {
    options.extractPrimary = options.extractImageInfo = options.extractScreenNail = true;
    options.extractThumbnail = options.extractAudio = true;
  }
  // A listing writes nothing, a gallery included.
  if (options.list) options.gallery = false;
  if (options.gallery) options.extractScreenNail = options.extractImageInfo = options.extractAudio = true;
  options.extractThumbnailPng = options.thumbnailPng && options.extractThumbnail;
  if (optind >= argc) return CommandLine::showUsage;
  firstFile = optind;
  return CommandLine::processFiles;
}

}  // namespace lumquist
