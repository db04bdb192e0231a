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
  bool exif = false;               // --exif: the primary image and the screen nail carry the photo's EXIF
  bool keepTime = false;           // --keep-time: a photo's outputs carry its capture time
  bool recursive = false;          // -r, --recursive: folder arguments are walked
  unsigned jobs = 1;               // -J N, --jobs=N: files taken apart at once; 0: one per online processor
  bool list = false;               // -l, --list: one line per file on standard output, nothing written
  bool noProgress = false;         // --no-progress
  bool quiet = false;              // -q, --quiet: no progress line, no summary
  // --gallery: a page per output folder, index.html; it selects the screen
  // nail, the image info and the sound note besides whatever else is, and the
  // thumbnail PNG of a file whose photo has no screen nail. Off with -l.
  bool gallery = false;
  // Set after parsing: the PNG is written whenever the thumbnail is.
  bool extractThumbnailPng = false;
};

enum class CommandLine {
  processFiles,  // file arguments start at the index parseOptions gave
  showUsage,     // -h, or no file argument
  showVersion,   // --version
  badOption,     // an option's value cannot be used; its diagnostic is written, the exit status is 1
};

// The most workers -J takes. Each worker holds at most one named temporary at
// a time, so that every one of them is known to a signal handler.
inline constexpr unsigned kMaxJobs = 256;

// Parses argv with getopt_long, the option string "jhvo:wAIPTSrJ:lq" and a
// long alias for every letter, GNU semantics: options may stand among the
// file names (argv is permuted), "--" ends the options, POSIXLY_CORRECT stops
// at the first file name, and a long option may be abbreviated while the
// abbreviation is unambiguous. Unknown or ambiguous options and a missing
// argument are left to getopt's diagnostic on standard error and otherwise
// ignored. -h and --version end parsing at once, and so does a -J whose value
// is not a whole number from 0 to kMaxJobs, after one line on standard error:
//   lumquist: -J 'VALUE': not a number of jobs (1 to 256, or 0 for one per processor)
// ("--jobs" in place of "-J" when it was given so). `firstFile` is the index
// of the first file argument when the result is processFiles.
CommandLine parseOptions(int argc, char** argv, DriverOptions& options, int& firstFile);

}  // namespace lumquist
