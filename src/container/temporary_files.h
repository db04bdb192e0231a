#pragma once

// The named temporary files that saves hold at this moment, in a fixed table
// that a signal handler may walk: a program that ends on SIGINT, SIGTERM or
// SIGHUP calls removeTemporaryFiles() from its handler so that no half-written
// temporary stays behind. The library installs no signal handler itself.
//
// Registration is lock-free and safe from several threads at once; the
// removal is async-signal-safe (atomics and unlink only). A temporary is
// registered under its name before the file is created and released once it
// was renamed away or removed, so no moment exists at which the file is there
// but unknown to the table.

#include <cstddef>
#include <string_view>

namespace lumquist {

// How many temporaries can be registered at the same time; a save beyond it
// goes ahead unregistered.
inline constexpr std::size_t kTemporaryFileSlots = 64;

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

 private:
  int slot_ = -1;
};

// Removes every registered temporary from the file system. Async-signal-safe;
// each file is removed once even when several threads call it together.
// Entries stay taken afterwards: the caller is about to end the process.
void removeTemporaryFiles();

}  // namespace lumquist
