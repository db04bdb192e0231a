#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace lumquist::platform {

namespace {

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which nothing can catch, and SIGXFSZ, which is ignored instead.
// The real-time signals are added at run time: their numbers are not constants.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void (*cleanupOnSignal)() = nullptr;

extern "C" void onEndingSignal(int signal) {
  const int savedErrno = errno;
  if (cleanupOnSignal != nullptr) cleanupOnSignal();
  // The default action comes back only now: a second signal meanwhile, on
  // another thread, runs this handler there too instead of ending the process
  // before the cleanup is done. The signal is blocked while this runs:
  // raised again, it ends the process once the handler returns.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

template <class Each>
void forEachEndingSignal(Each each) {
  for (const int signal : kEndingSignals) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

}  // namespace

unsigned onlineProcessors() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

void endOnSignalsAfter(void (*cleanup)()) {
  cleanupOnSignal = cleanup;
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  // While one runs, every other ending signal waits: the cleanup runs once
  // per thread at the most.
  sigemptyset(&action.sa_mask);
  forEachEndingSignal([&action](int signal) { sigaddset(&action.sa_mask, signal); });
  action.sa_flags = SA_RESTART;
  forEachEndingSignal([&action](int signal) {
    struct sigaction previous {};
    // Ignored at the start (nohup), or handled already by the process's own
    // runtime (a sanitizer): left as it is.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) return;
    ::sigaction(signal, &action, nullptr);
  });
  // A write past the file-size limit then fails with EFBIG, and the save
  // that made it reports it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace lumquist::platform
