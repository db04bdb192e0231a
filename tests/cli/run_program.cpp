/*
 * Spawns a program with its own argument list, environment, standard streams and working
 * directory, then checks what it left on disk. runProgram sends both output streams to files and
 * reads them only once waitpid has reported the end of the child, so no pipe can fill up and block
 * it. readTree turns a directory into a map from relative path to bytes, and expectTree reports
 * how two such maps differ.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace lumquist::cli {

namespace fs = std::filesystem;

namespace {

// The posix_spawn calls return the error number itself instead of setting errno, so rc goes
// straight into the exception.
void check(int rc, const char* what) {
  if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
}

std::string readText(const fs::path& file) {
  const Bytes b = readBytes(file);
  return std::string(b.begin(), b.end());
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& workDir,
                      const std::vector<std::string>& extraEnv) {
  // Captured into files beside the work directory, never inside it.
  fixtures::TempDir capture;
  const std::string outPath = (capture.path() / "stdout").string();
  const std::string errPath = (capture.path() / "stderr").string();

  std::vector<std::string> argStrings{"lumquist"};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // Pointers are taken only once argStrings is complete: a later insertion could move the strings
  // and leave argv dangling. The same holds for envStrings and envp, and both owners must outlive
  // the posix_spawn call.
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    // The 16 characters compared include the equals sign, so a variable whose name merely starts
    // with POSIXLY_CORRECT is kept.
    if (std::strncmp(*e, "POSIXLY_CORRECT=", 16) != 0) envStrings.emplace_back(*e);
  }
  // Added after the filter, so a caller can still set POSIXLY_CORRECT for one run through
  // extraEnv.
  envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "addopen stdin");
  check(posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "addopen stdout");
  check(posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        "addopen stderr");
  check(posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str()), "addchdir");

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The result is checked only after this call, so the actions are released when the spawn fails
  // too.
  posix_spawn_file_actions_destroy(&actions);
  check(spawned, "posix_spawn");

  int status = 0;
  // A signal handled in the test process can interrupt the wait with EINTR while the child still
  // runs, so the wait is repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  ProgramRun run;
  run.out = readText(outPath);
  run.err = readText(errPath);
  // exit(3) gives 3 and death by a signal gives -1, which no real exit status can equal.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Tree readTree(const fs::path& root) {
  Tree tree;
  // The iterator does not descend into symbolic links to directories by default, so a link is one
  // entry and a link cycle cannot trap the walk.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Lexically: a symbolic link must be named, not resolved.
    const std::string name = it->path().lexically_relative(root).generic_string();
    // status() would follow a link and report the type of its target, and the link branch would
    // never be taken.
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[name] = linkEntry(fs::read_symlink(it->path()).string());
    } else if (fs::is_directory(status)) {
      tree[name] = directoryEntry();
    } else if (fs::is_regular_file(status)) {
      tree[name] = readBytes(it->path());
    } else {
      tree[name] = bytesOf("<other>");
    }
  }
  return tree;
}

Bytes readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

namespace {

std::string describe(const Bytes& b) {
  std::string s = std::to_string(b.size()) + " bytes";
  // Content of up to 80 bytes is quoted in the failure message, longer content is given by its
  // size alone.
  if (b.size() <= 80) s += ": \"" + std::string(b.begin(), b.end()) + "\"";
  return s;
}

}  // namespace

// The first loop finds missing and differing entries, the second those that only actual has.
// ADD_FAILURE does not stop the test, so one run reports all differences.
void expectTree(const Tree& actual, const Tree& expected) {
  for (const auto& [path, bytes] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      ADD_FAILURE() << "missing: " << path;
    } else if (it->second != bytes) {
      // When one content is a prefix of the other, the offset is the shorter length: "abc" against
      // "abcd" gives 3.
      std::size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      ADD_FAILURE() << "wrong bytes in " << path << ": " << describe(it->second) << ", expected "
                    << describe(bytes) << ", first difference at offset " << at;
    }
  }
  for (const auto& [path, bytes] : actual) {
    if (!expected.contains(path)) ADD_FAILURE() << "unexpected: " << path << " (" << describe(bytes) << ")";
  }
}

Bytes directoryEntry() { return bytesOf("<dir>"); }

Bytes linkEntry(const std::string& target) { return bytesOf("<link to " + target + ">"); }

}  // namespace lumquist::cli
