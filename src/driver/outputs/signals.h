#pragma once

namespace lumquist {

// Makes every signal that would end the program first remove the named
// temporaries of the saves in progress (removeTemporaryFiles,
// <lumquist/container/output_file.h>) and then end it by the signal's
// default action, so that the exit status is the usual one; the file-size
// limit's signal is ignored, so that a save past the limit fails and the run
// goes on (platform/process.h).
void removeTemporariesOnSignals();

}  // namespace lumquist
