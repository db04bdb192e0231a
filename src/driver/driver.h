#pragma once

namespace lumquist {

// The command-line program: parses the options, extracts the selected
// outputs of every file argument and returns the process exit status.
int runDriver(int argc, char** argv);

}  // namespace lumquist
