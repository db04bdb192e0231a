/*
 * Runs a command in a forked child and collects its output, its exit status and the files it
 * leaves. runProgram puts the binary's path in front of the arguments and calls runCommand; there
 * the child redirects its output, changes directory, applies the limits and execs, while the
 * parent drains two pipes under one deadline and then reaps the child. Checked setup steps that
 * fail in the child exit with their own codes, 122 to 127, which the caller meets as
 * RunResult::status.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "fixtures/syscall_faults.h"

namespace lumquist::hostile {

namespace {

constexpr uid_t kNobody = 65534;

// In a forked child: gives up root for good. Returns false when that failed.
bool dropRoot() {
  if (geteuid() != 0) return true;
  // The user goes last: once the uid has changed, the process may no longer change its groups.
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

std::int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

void applyLimits(const RunLimits& limits) {
  if (limits.fileSize) {
    // An ignored signal stays ignored across execv, so the program itself gets EFBIG instead of
    // being killed.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*limits.fileSize, *limits.fileSize};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (limits.dropPrivileges && !dropRoot()) _exit(126);
  if (limits.faults != 0 && !fixtures::installSyscallFaults(limits.faults)) _exit(123);
}

RunResult runCommand(const std::string& cwd, const std::vector<std::string>& args, const RunLimits& limits) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir and applyLimits: a relative path counts from the parent's directory, and
    // the open still has the tests' own rights.
    if (!limits.stdoutPath.empty()) {
      const int fd = open(limits.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(122);
      dup2(fd, STDOUT_FILENO);
      close(fd);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    if (chdir(cwd.c_str()) != 0) _exit(124);
    applyLimits(limits);
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's write ends must go, or read would never return 0 and the loop would run to the
  // deadline.
  close(out[1]);
  close(err[1]);
  RunResult result;
  // Both pipes are read as the child writes, so neither can fill up and stall it.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  const std::int64_t deadline = nowMs() + 1000LL * limits.timeoutSeconds;
  while (open > 0) {
    // Worked out anew each round, so steady output cannot push the deadline back.
    const std::int64_t left = deadline - nowMs();
    const int ready = left > 0 ? poll(fds, 2, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      // Still running: a save that blocks for ever, say on a FIFO.
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, so a pipe that has ended stays in its slot as -1.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; a program ended by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult runProgram(const std::string& cwd, const std::vector<std::string>& args, const RunLimits& limits) {
  std::vector<std::string> argv{LUMQUIST_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(cwd, argv, limits);
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::string> listDirectory(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A missing path gives the default: no bytes and time 0. Only regular files are read, so a FIFO
// cannot block here.
Snapshot snapshot(const fs::path& path) {
  Snapshot s;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
  if (fs::is_regular_file(path)) s.bytes = readBytes(path);
  return s;
}

}  // namespace lumquist::hostile
