#pragma once

// Running the built program as a user runs it, under the conditions a hostile
// row needs (a file-size limit, no root, a file system without a feature,
// standard output on a full device), and looking at the files it left.

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"

namespace lumquist::hostile {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct RunLimits {
  // Run as nobody when the tests run as root, who ignores permission bits.
  bool dropPrivileges = false;
  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored so that a write past it fails with EFBIG.
  std::optional<rlim_t> fileSize{};
  // fixtures::SyscallFault bits: the system calls that fail as on a system without them.
  unsigned faults = 0;
  // Standard output goes to this file (such as /dev/full) instead of being captured.
  std::string stdoutPath{};
  // The program is killed (and the run reported as timed out) after this long.
  int timeoutSeconds = 60;
};

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
  bool timedOut = false;
};

// In a forked child: applies `limits`; _exit()s when one cannot be applied.
void applyLimits(const RunLimits& limits);

// Runs argv[0] with `argv` in `cwd`, reading standard output and standard
// error as it writes them.
RunResult runCommand(const std::string& cwd, const std::vector<std::string>& argv, const RunLimits& limits = {});

// runCommand for the built lumquist.
RunResult runProgram(const std::string& cwd, const std::vector<std::string>& args, const RunLimits& limits = {});

Bytes readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const Bytes& bytes);
// The names in `dir`, sorted; hidden ones included.
std::vector<std::string> listDirectory(const fs::path& dir);

// What a file looks like from outside: its bytes and its modification time.
struct Snapshot {
  Bytes bytes;
  std::int64_t mtimeNs = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& path);

}  // namespace lumquist::hostile
