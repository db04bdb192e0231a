#pragma once

namespace lumquist {

// Makes SIGINT, SIGTERM and SIGHUP first remove the named temporaries of the
// saves in progress (container/temporary_files.h) and then end the program by
// the signal's default action, so that the exit status is the usual one. A
// signal that was ignored when the program started (nohup) stays ignored.
void removeTemporariesOnSignals();

}  // namespace lumquist
