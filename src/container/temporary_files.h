#pragma once

// The named temporary files that saves hold at this moment, in a fixed table
// that removeTemporaryFiles (<lumquist/container/output_file.h>) walks from a
// signal handler.
//
// Registration is lock-free and safe from several threads at once; the
// removal is async-signal-safe (atomics and unlink only). A temporary is
// registered under its name before the file is created and released once it
// was renamed away or removed, so no moment exists at which the file is there
// but unknown to the table.

#include <cstddef>
#include <string_view>

#include <lumquist/container/output_file.h>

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

}  // namespace lumquist
