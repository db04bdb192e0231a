#pragma once

// Shared by the archive tests: a good photo with the bytes of each of its
// outputs, and a directory tree as names and contents.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"

namespace lumquist::hostile {

struct Outputs {
  Bytes photo;                            // a Digita photo with a sound note
  std::map<std::string, Bytes> bySuffix;  // "_p.jpg", ".txt", "_s.jpg", "_t.rgb", ".wav"
};

// Built once with the fixture builders and the library, not the program.
const Outputs& referenceOutputs();

// Everything below a directory by relative path: a file's bytes, or
// "<dir>", "<link to TARGET>", "<fifo>", "<other>".
using Tree = std::map<std::string, Bytes>;
Tree readTree(const fs::path& root);

// Adds a failure for every entry that differs, is missing or is extra.
void expectTree(const Tree& actual, const Tree& expected);

// Names of temporaries left in the tree.
std::vector<std::string> temporariesIn(const Tree& tree);

Bytes bytesOf(std::string_view text);

// The strace program on PATH, or "" when there is none.
std::string findStrace();

// The start of a command line that runs the program under `strace`, following
// forks, quietly. LeakSanitizer cannot work under ptrace: the traced program
// runs without it (in a sanitizer build; elsewhere the setting is ignored).
std::vector<std::string> underStrace(const std::string& strace);

}  // namespace lumquist::hostile
