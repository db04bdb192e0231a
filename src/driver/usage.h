#pragma once

namespace lumquist {

// Writes the banner and the usage text to standard output.
void printUsage();

}  // namespace lumquist
