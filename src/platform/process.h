#pragma once

// The process: how many processors it may use, and how it ends on a signal.

namespace lumquist::platform {

// The processors online, at least 1.
unsigned onlineProcessors();

// Makes every signal whose default action ends the process first run
// `cleanup` (which must be async-signal-safe) and then end the process by
// that default action, so that the exit status is the usual one. Signals
// ignored when the program started (nohup) stay ignored, and those already
// handled by someone else (a sanitizer's fault handler) are left to them. The
// file-size limit's signal is ignored, so that a write past the limit fails
// with EFBIG and the run goes on.
void endOnSignalsAfter(void (*cleanup)());

}  // namespace lumquist::platform
