#pragma once

// The program's start, as the rest of it takes it: the arguments in UTF-8,
// and the standard streams written byte for byte, with no translation of
// line ends.

#include <string>
#include <vector>

namespace lumquist::platform {

class ProgramStart {
 public:
  // From main's own arguments (on Windows, from the wide command line the
  // system keeps, so that no name is lost to a code page).
  ProgramStart(int argc, char** argv);
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  int argc() const { return static_cast<int>(strings_.size()); }
  // argv[argc] is null, as main's.
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

}  // namespace lumquist::platform
