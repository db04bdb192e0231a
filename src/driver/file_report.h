#pragma once

// What one file argument gave: the lines it puts on standard output and how
// its outputs ended. A file's lines are gathered here while it is processed
// and written together once it is done, so that they reach standard output
// whole and in order; reports of files processed side by side can be
// emitted in argument order the same way.

#include <string>
#include <string_view>

namespace lumquist {

struct FileReport {
  std::string text;   // standard output's bytes for this file
  bool loaded = false;
  unsigned saved = 0;
  unsigned skipped = 0;  // already there; not a failure
  unsigned failed = 0;

  void append(std::string_view s) { text.append(s); }
  bool succeeded() const { return loaded && failed == 0; }
  // Empties the report for the next file, keeping the text's memory.
  void reset() {
    text.clear();
    loaded = false;
    saved = skipped = failed = 0;
  }
};

}  // namespace lumquist
