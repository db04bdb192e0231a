#pragma once

// Shared by the archive tests: a good photo with the bytes of each of its
// outputs, directory trees, and strace.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_tree.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace lumquist::hostile {

namespace fs = std::filesystem;
using fixtures::Bytes;

struct Outputs {
  Bytes photo;                            // a Digita photo with a sound note
  std::map<std::string, Bytes> bySuffix;  // "_p.jpg", ".txt", "_s.jpg", "_t.rgb", ".wav"
};

// Built once with the fixture builders and the library, not the program.
const Outputs& referenceOutputs();

// Directory trees as the command-line tests read and compare them.
using cli::bytesOf;
using cli::expectTree;
using cli::readTree;
using cli::Tree;

// Names of temporaries left in the tree.
std::vector<std::string> temporariesIn(const Tree& tree);

// The strace program on PATH, or "" when there is none or it cannot trace
// here (ptrace refused, as in some containers).
std::string findStrace();

// Whether this system lets a test take features away (fixtures/posix/syscall_faults.h).
bool syscallFaultsWork();

// The start of a command line that runs the program under `strace`, following
// forks, quietly. LeakSanitizer cannot work under ptrace: the traced program
// runs without it (in a sanitizer build; elsewhere the setting is ignored).
std::vector<std::string> underStrace(const std::string& strace);

}  // namespace lumquist::hostile
