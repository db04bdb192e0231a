#pragma once

// Running the built program as a user runs it, and looking at what it left.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"

namespace lumquist::cli {

using Bytes = std::vector<std::uint8_t>;

struct ProgramRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int exitStatus = -1;  // -1 when the program did not exit normally (a signal)
};

// Runs `program` with argv[0] "lumquist" and `args`, in `workDir`, with
// standard input from /dev/null. The environment is the test's own, less
// POSIXLY_CORRECT, plus `extraEnv` ("NAME=value" entries).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workDir, const std::vector<std::string>& extraEnv = {});

// Everything below `root`, by path relative to it: a regular file maps to its
// bytes, a directory to "<dir>", a symbolic link to "<link to TARGET>".
// Other kinds map to "<other>".
using Tree = std::map<std::string, Bytes>;
Tree readTree(const std::filesystem::path& root);

// Adds a test failure for every entry that is missing, extra or different.
void expectTree(const Tree& actual, const Tree& expected);

Bytes readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);
Bytes bytesOf(std::string_view text);

// The marker a Tree holds for a directory and for a symbolic link.
Bytes directoryEntry();
Bytes linkEntry(const std::string& target);

}  // namespace lumquist::cli
