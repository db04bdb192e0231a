#include "driver/options/usage.h"

#include <string_view>

// The build passes the project version.
#ifndef LUMQUIST_VERSION
#error "LUMQUIST_VERSION must be defined by the build"
#endif

namespace lumquist {

namespace {

constexpr std::string_view kUsageText =
    "Lumquist v" LUMQUIST_VERSION "\n"
    "Usage: lumquist [-h] [-v] [-j] [-w] [-o dir] [-P] [-S] [-T] [-I] [-A] file1 file2...\n"
    "-h  display help message\n"
    "-v  use verbose message output\n"
    "-j  output image info in JAVA properties file format (instead of text)\n"
    "-w  overwrite existing files\n"
    "-o  sets the output directory where output files should be saved\n"
    "-P  specifically extracts the primary image data\n"
    "-S  specifically extracts the screen nail\n"
    "-T  specifically extracts the thumb nail\n"
    "-I  specifically extracts the image info\n"
    "-A  specifically extracts the audio data (sound note) if it exists\n"
    "<file>  is a exif JPEG with Digita image info to be extracted\n\n"
    "NOTE: wildcards are not supported\n"
    // The fourteen lines above are the classic text; the long names follow.
    "\n"
    "Long options:\n"
    "--help              same as -h\n"
    "--verbose           same as -v\n"
    "--properties        same as -j\n"
    "--overwrite         same as -w\n"
    "--output-dir=DIR    same as -o DIR\n"
    "--primary           same as -P\n"
    "--screen-nail       same as -S\n"
    "--thumbnail         same as -T\n"
    "--image-info        same as -I\n"
    "--audio             same as -A\n"
    "--thumbnail-png     with the thumb nail, also write it as an RGB PNG (<stem>_t.png)\n"
    "--json              write the image info as JSON (<stem>.json) instead of text or properties\n"
    "--sync              write each output and its folder through to the disk before going on\n"
    "--exif              the primary image and the screen nail keep the photo's EXIF segment\n"
    "-r, --recursive     walk folder arguments for .jpg and .jpeg files; outputs mirror their folders\n"
    "-J N, --jobs=N      take N files apart at a time (default 1; 0: one per processor)\n"
    "-l, --list          one line per file saying what it holds, nothing written (--json: JSON Lines)\n"
    "-q, --quiet         neither the progress line nor the summary at the end\n"
    "--no-progress       no progress line on a terminal\n"
    "--gallery           write a page of the photos, index.html, into each output folder (adds -S -I -A)\n"
    "--keep-time         give a photo's outputs its capture time (or the input's time) as their modification time\n"
    "--version           display the version and exit\n";

constexpr std::string_view kVersionText = "lumquist " LUMQUIST_VERSION "\n";

}  // namespace

std::string_view usageText() { return kUsageText; }

std::string_view versionText() { return kVersionText; }

}  // namespace lumquist
