#include "platform/process.h"

#include <windows.h>

namespace lumquist::platform {

namespace {

void (*cleanupOnSignal)() = nullptr;

// Ctrl-C, Ctrl-Break, the console closed, the user logging off or the
// system shutting down: the cleanup first, then the default handler ends the
// process.
BOOL WINAPI onConsoleEvent(DWORD) {
  if (cleanupOnSignal != nullptr) cleanupOnSignal();
  return FALSE;
}

}  // namespace

unsigned onlineProcessors() {
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<unsigned>(count) : 1u;
}

void endOnSignalsAfter(void (*cleanup)()) {
  cleanupOnSignal = cleanup;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace lumquist::platform
