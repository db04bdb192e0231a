#pragma once

// The hidden temporary files that publications hold at this moment, in a
// fixed table that removeTemporaryFiles (platform/temporary_file.h) walks
// from a signal handler.
//
// Registration is lock-free and safe from several threads at once; the
// removal is async-signal-safe (atomics, clock_nanosleep, gettid and unlink
// only). A temporary is registered under its name before the file is created
// and released once it was renamed away or removed, so no moment exists at
// which the file is there but unknown to the table.
//
// With several threads saving, a handler on one thread could sweep the table
// while another thread is about to create its file. So an entry is "making"
// from its registration until its owner calls settled() (the file was made,
// or its making failed); the removal first closes the table (no new entry
// may make a file from then on), waits a while for the other threads'
// entries that are making, and only then removes.

#include <cstddef>
#include <string_view>

#include "platform/temporary_file.h"

namespace lumquist::platform::posix {

inline constexpr std::size_t kTemporaryFileSlots = kMaxTemporariesAtOnce;

// Removes every registered file and closes the table; see
// platform/temporary_file.h.
void removeRegisteredFiles();

// A name in the table for as long as the object lives. An object that could
// not register (the table full, the name longer than any path the kernel
// takes) reports registered() false and does nothing else.
class TemporaryFileEntry {
 public:
  explicit TemporaryFileEntry(std::string_view path);
  ~TemporaryFileEntry();
  TemporaryFileEntry(const TemporaryFileEntry&) = delete;
  TemporaryFileEntry& operator=(const TemporaryFileEntry&) = delete;

  bool registered() const { return slot_ >= 0; }
  // False once removeTemporaryFiles() has begun: the process is ending and
  // the file must not be made. Such an entry is not registered either.
  bool mayCreate() const { return !closed_; }
  // The file was made, or making it failed: a removal need not wait for it.
  void settled();

 private:
  int slot_ = -1;
  bool closed_ = false;
};

}  // namespace lumquist::platform::posix
