#pragma once

// The command line: options and where the file arguments begin.

#include <string>

namespace lumquist {

// Filled once by parseOptions, read-only afterwards.
struct DriverOptions {
  bool verbose = false;            // -v, --verbose
  bool propertiesFormat = false;   // -j, --properties
  bool overwrite = false;          // -w, --overwrite
  std::string outputDirectory = ".";  // -o dir, --output-dir=dir; a later one replaces an earlier one
  bool extractPrimary = false;     // -P, --primary
  bool extractImageInfo = false;   // -I, --image-info
  bool extractScreenNail = false;  // -S, --screen-nail
  bool extractThumbnail = false;   // -T, --thumbnail
  bool extractAudio = false;       // -A, --audio
  bool anyExtractionNamed = false; // any of the five; without one all five are extracted
  bool thumbnailPng = false;       // --thumbnail-png: the thumbnail also as a PNG
  bool json = false;               // --json: the image info as JSON, whatever -j says
  bool sync = false;               // --sync: each output on disk before the next
  // Set after parsing: the PNG is written whenever the thumbnail is.
  bool extractThumbnailPng = false;
};

enum class CommandLine {
  processFiles,  // file arguments start at the index parseOptions gave
  showUsage,     // -h, or no file argument
  showVersion,   // --version
};

// Parses argv with getopt_long, the option string "jhvo:wAIPTS" and a long
// alias for every letter, GNU semantics: options may stand among the file
// names (argv is permuted), "--" ends the options, POSIXLY_CORRECT stops at
// the first file name, and a long option may be abbreviated while the
// abbreviation is unambiguous. Unknown or ambiguous options and a missing
// argument are left to getopt's diagnostic on standard error and otherwise
// ignored. -h and --version end parsing at once. `firstFile` is the index of
// the first file argument when the result is processFiles.
CommandLine parseOptions(int argc, char** argv, DriverOptions& options, int& firstFile);

}  // namespace lumquist
