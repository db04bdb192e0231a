#pragma once

// The command line: options and where the file arguments begin.

#include <string>

namespace lumquist {

// Filled once by parseOptions, read-only afterwards.
struct DriverOptions {
  bool verbose = false;            // -v
  bool propertiesFormat = false;   // -j
  bool overwrite = false;          // -w
  std::string outputDirectory = ".";  // -o dir; a later -o replaces an earlier one
  bool extractPrimary = false;     // -P
  bool extractImageInfo = false;   // -I
  bool extractScreenNail = false;  // -S
  bool extractThumbnail = false;   // -T
  bool extractAudio = false;       // -A
  bool anyExtractionNamed = false; // any of -P, -I, -S, -T, -A; without one all five are extracted
};

enum class CommandLine {
  processFiles,  // file arguments start at the index parseOptions gave
  showUsage,     // -h, or no file argument
};

// Parses argv with getopt and the option string "jhvo:wAIPTS", GNU semantics:
// options may stand among the file names (argv is permuted), "--" ends the
// options, and POSIXLY_CORRECT stops at the first file name. Unknown options
// and -o without its argument are left to getopt's diagnostic on standard
// error and otherwise ignored. -h ends parsing at once. `firstFile` is the
// index of the first file argument when the result is processFiles.
CommandLine parseOptions(int argc, char** argv, DriverOptions& options, int& firstFile);

}  // namespace lumquist
