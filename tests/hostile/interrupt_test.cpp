// A batch stopped at any moment leaves each output absent or whole, no
// temporary behind, and the next run without -w completes the archive.
//
// strace's fault injection stops the program deterministically at its 1st,
// 2nd, ... system call of a kind until a run gets through: with SIGKILL,
// which nothing can catch, at every write or writev (output files and
// standard output alike), on the usual system; with every catchable signal
// whose default ends the process at every call that makes, fills or names a
// file, on a system without O_TMPFILE, where the outputs pass through named
// temporaries that the program must remove before it ends as the signal
// would (these signals land when the call returns). Each is tried on a
// fresh output folder and with -w over a finished one, whose outputs must
// stay whole throughout. And the pipe a user closes: the progress lines
// piped into head.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive_common.h"
#include "fixtures/digita_file.h"
#include "fixtures/posix/syscall_faults.h"

namespace lumquist::hostile {
namespace {

namespace fx = lumquist::fixtures;

// `sets` times: a photo with a sound note, one without, one without a screen
// nail (a failed save) and a file that is no photo (a failed load).
std::vector<std::string> writeBatch(const fs::path& dir, int sets) {
  fx::DigitaFileRecipe silent;
  silent.withAudio = false;
  const Bytes quiet = fx::buildDigitaFile(silent).bytes;
  silent.withScreenNail = false;
  const Bytes noNail = fx::buildDigitaFile(silent).bytes;
  std::vector<std::string> files;
  for (int set = 0; set < sets; ++set) {
    const std::string tag = set == 0 ? "" : std::to_string(set);
    const std::pair<std::string, Bytes> kinds[] = {{"a", referenceOutputs().photo}, {"b", quiet}, {"c", noNail},
                                                   {"d", bytesOf("not a photo\n")}};
    for (const auto& [name, bytes] : kinds) {
      files.push_back(name + tag + ".jpg");
      fixtures::writeFile(dir / files.back(), bytes);
    }
  }
  return files;
}

void resetFolder(const fs::path& out, const fs::path& finished, bool overwrite) {
  fs::remove_all(out);
  if (overwrite) {
    fs::copy(finished, out);
  } else {
    fs::create_directory(out);
  }
}

// strace sometimes loses a thread of a multithreaded tracee that is ending
// ("ptrace(PTRACE_LISTEN,pid:N,sig:0): Input/output error") and exits 1,
// leaving the program running untraced: that run says nothing about
// lumquist. The test is a subreaper, so the program is its child once strace
// is gone: every child is ended and waited for, so that none of its threads
// writes into the next run's folder, and true is returned.
bool straceLostTracee(const std::string& err) {
  if (err.find("strace: ptrace(") == std::string::npos) return false;
  std::vector<pid_t> children;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream list(task.path() / "children");
    for (long child = 0; list >> child;) children.push_back(static_cast<pid_t>(child));
  }
  for (const pid_t child : children) ::kill(child, SIGKILL);
  for (const pid_t child : children) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return true;
}

// With `jobs` above 1 the count is kept per thread (strace counts per
// tracee), so the signal lands in whichever worker first reaches its n-th
// call while the others go on: the handler must still leave no temporary.
void stopAtEveryCall(const std::string& calls, int signal, unsigned faults, int jobs = 1) {
  const std::string strace = findStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed or cannot trace here";
  // A program strace lets go of becomes this test's child, to be waited for.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  if (faults != 0 && !syscallFaultsWork()) GTEST_SKIP() << "seccomp filters are not available";
  fixtures::TempDir scratch;
  const fs::path& dir = scratch.path();
  const int sets = jobs == 1 ? 1 : 2;
  const std::vector<std::string> files = writeBatch(dir, sets);
  const std::vector<std::string> spread = {"-J", std::to_string(jobs)};

  // Into "out" like the stopped runs, so that their standard output compares.
  std::vector<std::string> clean{"-v", "-o", "out"};
  clean.insert(clean.end(), files.begin(), files.end());
  fs::create_directory(dir / "out");
  const fixtures::ProgramRun cleanRun = fixtures::runProgram(LUMQUIST_BINARY, clean, dir);
  ASSERT_EQ(cleanRun.exitStatus, 1) << "c.jpg and d.jpg fail";
  fs::rename(dir / "out", dir / "clean");
  const Tree finished = readTree(dir / "clean");
  ASSERT_EQ(finished.size(), 12u * static_cast<unsigned>(sets));

  const std::string inject = "inject=" + calls + ":signal=" + std::to_string(signal) + ":when=";
  for (const bool overwrite : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE((overwrite ? "-w, stopped at call " : "stopped at call ") + std::to_string(n));
      ASSERT_LT(n, 200) << "the run never got through";
      resetFolder(dir / "out", dir / "clean", overwrite);
      std::vector<std::string> args = underStrace(strace);
      args.insert(args.end(), {"-o", "/dev/null", "-e", "trace=" + calls, "-e", inject + std::to_string(n),
                               LUMQUIST_BINARY, "-v", "-o", "out"});
      args.insert(args.end(), spread.begin(), spread.end());
      if (overwrite) args.push_back("-w");
      args.insert(args.end(), files.begin(), files.end());
      fixtures::ProgramRun stopped = fixtures::runCommand(args, dir, {.faults = faults});
      bool lost = straceLostTracee(stopped.err);
      for (int retry = 0; retry < 5 && lost; ++retry) {
        resetFolder(dir / "out", dir / "clean", overwrite);
        stopped = fixtures::runCommand(args, dir, {.faults = faults});
        lost = straceLostTracee(stopped.err);
      }
      // A run strace lost every time was ended by the test, not by the
      // signal: what it left says nothing about lumquist.
      if (lost) continue;

      Tree left = readTree(dir / "out");
      if (signal == SIGKILL && jobs > 1) {
        // Nothing can catch SIGKILL: a worker between naming its temporary
        // and renaming it (-w) leaves it behind, beside outputs that are whole.
        for (const std::string& name : temporariesIn(left)) {
          fs::remove(dir / "out" / name);
          left.erase(name);
        }
      }
      EXPECT_EQ(temporariesIn(left), std::vector<std::string>{})
          << "exit " << stopped.exitStatus << ", signal " << stopped.signal << ", stderr: " << stopped.err;
      for (const auto& [name, bytes] : left) {
        const auto it = finished.find(name);
        EXPECT_TRUE(it != finished.end() && it->second == bytes) << name << " is not whole";
      }
      // strace ends itself with the signal that ended its tracee.
      if (stopped.signal != signal && stopped.exitStatus != 128 + signal) {
        // Every write got through: the run finished as the clean one did.
        EXPECT_EQ(stopped.exitStatus, cleanRun.exitStatus);
        EXPECT_EQ(stopped.out, cleanRun.out);
        EXPECT_GT(n, 5);
        break;
      }
      if (overwrite) {
        expectTree(left, finished);
        continue;
      }
      std::vector<std::string> rerun{"-q", "-o", "out"};
      rerun.insert(rerun.end(), files.begin(), files.end());
      EXPECT_EQ(fixtures::runProgram(LUMQUIST_BINARY, rerun, dir).exitStatus, 1);
      expectTree(readTree(dir / "out"), finished);
    }
  }
}

const std::string kFileCalls = "openat,write,writev,linkat,link,rename,renameat2";

TEST(Interrupted, KilledAtAnyWrite) { stopAtEveryCall("write,writev", SIGKILL, 0); }

struct EndingSignal {
  int number;
  const char* name;
};

void PrintTo(const EndingSignal& s, std::ostream* os) { *os << s.name; }

std::string signalName(const testing::TestParamInfo<EndingSignal>& signal) { return signal.param.name; }

class StoppedWithNamedTemporaries : public testing::TestWithParam<EndingSignal> {};

TEST_P(StoppedWithNamedTemporaries, AtAnyCallThatNamesAFile) {
  // SIGQUIT's default dumps core: none is wanted in the work folder.
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  core.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
  stopAtEveryCall(kFileCalls, GetParam().number, fx::kNoTmpfile);
}

INSTANTIATE_TEST_SUITE_P(Interrupted, StoppedWithNamedTemporaries,
                         testing::Values(EndingSignal{SIGINT, "SIGINT"}, EndingSignal{SIGTERM, "SIGTERM"},
                                         EndingSignal{SIGHUP, "SIGHUP"}, EndingSignal{SIGPIPE, "SIGPIPE"},
                                         EndingSignal{SIGQUIT, "SIGQUIT"}, EndingSignal{SIGUSR1, "SIGUSR1"},
                                         EndingSignal{SIGUSR2, "SIGUSR2"}, EndingSignal{SIGALRM, "SIGALRM"}),
                         signalName);

// `lumquist -v -w -J 8 -o out *.jpg | head -1` over finished outputs, on a
// system without O_TMPFILE: head leaves after the first line while saves
// are under way through named temporaries. The program ends by SIGPIPE, or
// exits 1 saying that standard output broke; either way every output is
// whole and no temporary is left. Long names make the lines more than the
// pipe holds, so that the run cannot end before head does. A race, so run
// a few times.
TEST(Interrupted, ProgressPipedIntoHead) {
  if (!syscallFaultsWork()) GTEST_SKIP() << "seccomp filters are not available";
  fixtures::TempDir scratch;
  const fs::path& dir = scratch.path();
  const std::string longName(200, 'x');
  std::vector<std::string> args{"-q", "-o", "out"};
  for (int i = 10; i < 90; ++i) {
    args.push_back(std::to_string(i) + longName + ".jpg");
    fixtures::writeFile(dir / args.back(), referenceOutputs().photo);
  }
  fs::create_directory(dir / "out");
  ASSERT_EQ(fixtures::runProgram(LUMQUIST_BINARY, args, dir).exitStatus, 0);
  fs::rename(dir / "out", dir / "clean");
  const Tree finished = readTree(dir / "clean");

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    resetFolder(dir / "out", dir / "clean", true);
    const fixtures::ProgramRun run = fixtures::runCommand(
        {"/bin/sh", "-c", "{ \"$0\" -v -w -J 8 -o out *.jpg; echo $? >status; } | head -1", LUMQUIST_BINARY}, dir,
        {.faults = fx::kNoTmpfile});
    const Bytes status = fixtures::readFile((dir / "status").string()).value_or(Bytes{});
    fs::remove(dir / "status");
    EXPECT_EQ(run.out, "Saving primary image out/10" + longName + "_p.jpg...done.\n");
    const std::string ended(status.begin(), status.end());
    if (ended != std::to_string(128 + SIGPIPE) + "\n") {
      EXPECT_EQ(ended, "1\n") << "stderr: " << run.err;
      EXPECT_NE(run.err.find("lumquist: standard output: Broken pipe\n"), std::string::npos) << run.err;
    }
    Tree left = readTree(dir / "out");
    const std::vector<std::string> temporaries = temporariesIn(left);
    EXPECT_EQ(temporaries, std::vector<std::string>{});
    for (const std::string& name : temporaries) left.erase(name);
    expectTree(left, finished);
  }
}

TEST(Interrupted, KilledAtAnyWriteOfFourJobs) { stopAtEveryCall("write", SIGKILL, 0, 4); }

TEST(Interrupted, TerminatedWithNamedTemporariesOnFourJobs) {
  stopAtEveryCall(kFileCalls, SIGTERM, fx::kNoTmpfile, 4);
}

}  // namespace
}  // namespace lumquist::hostile
