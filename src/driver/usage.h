#pragma once

namespace lumquist {

// Writes the banner and the usage text to standard output.
void printUsage();

// Writes "lumquist" and the version, one line, to standard output.
void printVersion();

}  // namespace lumquist
