#pragma once

// What a run of the program left in a directory, read whole and compared
// entry by entry (the command-line tests' view of their work directory).

#include <filesystem>
#include <map>
#include <string>

#include "fixtures/byte_writer.h"

namespace lumquist::cli {

using fixtures::Bytes;
using fixtures::bytesOf;

// Everything below `root`, by path relative to it: a regular file maps to its
// bytes, a directory to "<dir>", a symbolic link to "<link to TARGET>".
// Other kinds map to "<other>".
using Tree = std::map<std::string, Bytes>;
Tree readTree(const std::filesystem::path& root);

// Adds a test failure for every entry that is missing, extra or different.
void expectTree(const Tree& actual, const Tree& expected);

// The marker a Tree holds for a directory and for a symbolic link.
Bytes directoryEntry();
Bytes linkEntry(const std::string& target);

}  // namespace lumquist::cli
