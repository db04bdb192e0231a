// writeOutputFile where POSIX decides: the mode and the umask, symbolic
// links and FIFOs at the path, a file-size limit, and every way of
// publishing on a Linux without what the faster ways need.

#include <lumquist/container/output_file.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/posix/syscall_faults.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::filler;
using fixtures::operator+;

const Bytes kData = {0x00, 0x0A, 0x0D, 0x1A, 0xFF, 0x0A};

TEST(WriteOutputFile, ExclusiveModeNeitherFollowsNorReplacesALink) {
  // A planted link, even one that dangles.
  fixtures::TempDir dir;
  const std::string target = dir.file("target.bin");
  const std::string link = dir.file("link.bin");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(writeOutputFile(link, ByteView(kData), CreateMode::exclusive), RESULT_OUTPUT_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(WriteOutputFile, ModeIs0666LessTheUmask) {
  fixtures::TempDir dir;
  const mode_t old = ::umask(027);
  const ResultCode code = writeOutputFile(dir.file("m.bin"), ByteView(kData), CreateMode::exclusive);
  ::umask(old);
  ASSERT_EQ(code, RESULT_OK);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("m.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Runs writeOutputFile in a child whose file-size limit is `limit` bytes, with
// SIGXFSZ ignored so that writes past the limit fail with EFBIG. The child's
// exit status is 0 when the result was ERR_BAD_WRITE.
int writeUnderSizeLimit(const std::string& path, rlim_t limit, CreateMode mode) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(2);
    const Bytes data = filler(4096);
    ::_exit(writeOutputFile(path, ByteView(data), mode) == ERR_BAD_WRITE ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A failed save publishes nothing: an earlier file at the path keeps its
// bytes, and no temporary stays in the folder.
TEST(WriteOutputFile, AFailedWriteLeavesWhatWasThere) {
  fixtures::TempDir dir;
  // 0: the first write fails; 1000: a short write, then the failing one.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1000}}) {
    for (const CreateMode mode : {CreateMode::replace, CreateMode::exclusive}) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << (mode == CreateMode::replace ? " replace" : " exclusive"));
      const std::string path = dir.file("big.bin");
      std::filesystem::remove(path);
      if (mode == CreateMode::replace) fixtures::writeFile(path, filler(10));
      EXPECT_EQ(writeUnderSizeLimit(path, limit, mode), 0);
      if (mode == CreateMode::replace) {
        EXPECT_EQ(fixtures::readFile(path), filler(10));
        EXPECT_EQ(dir.listFiles(), std::vector<std::string>{"big.bin"});
      } else {
        EXPECT_TRUE(dir.listFiles().empty());
      }
    }
  }
}

// Replacing takes the place of whatever is at the path; nothing is opened
// or written through.
TEST(WriteOutputFile, ReplaceModeReplacesTheEntryNotWhatItLeadsTo) {
  fixtures::TempDir dir;
  const Bytes theirs = filler(7, 0x55);
  fixtures::writeFile(dir.file("theirs.bin"), theirs);
  ASSERT_EQ(::symlink("theirs.bin", dir.file("link.bin").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling.bin").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.bin").c_str(), 0644), 0);
  // Opening the FIFO for writing would wait for a reader for ever.
  ::alarm(30);
  for (const char* name : {"link.bin", "dangling.bin", "fifo.bin"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(writeOutputFile(dir.file(name), ByteView(kData), CreateMode::replace), RESULT_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.file(name))));
    EXPECT_EQ(fixtures::readFile(dir.file(name)), kData);
  }
  ::alarm(0);
  EXPECT_EQ(fixtures::readFile(dir.file("theirs.bin")), theirs);
  EXPECT_EQ(dir.listFiles(), (std::vector<std::string>{"dangling.bin", "fifo.bin", "link.bin", "theirs.bin"}));
}

// ---------------------------------------------------------------------------
// Every way of publishing, on systems that lack what the faster ways need.

struct System {
  const char* name;
  unsigned faults;
  int (*probe)(const std::string& dir);  // a call the faults must break; its errno
};

int probeTmpfile(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0 ? 0 : errno;
}

int probeEmptyPathLink(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  const int rc = ::linkat(fd, "", AT_FDCWD, (dir + "/probe").c_str(), AT_EMPTY_PATH);
  const int error = rc == 0 ? 0 : errno;
  ::close(fd);
  ::unlink((dir + "/probe").c_str());
  return error;
}

int probeRenameFlags(const std::string& dir) {
  return ::renameat2(AT_FDCWD, (dir + "/none").c_str(), AT_FDCWD, (dir + "/x").c_str(), RENAME_NOREPLACE) == 0
             ? 0
             : (errno == ENOENT ? 0 : errno);
}

int probeNothing(const std::string&) { return -1; }

const System kSystems[] = {
    {"everything there", 0, probeNothing},
    {"no AT_EMPTY_PATH: links through /proc", fixtures::kNoEmptyPathLink, probeEmptyPathLink},
    {"no /proc either: a named temporary", fixtures::kNoEmptyPathLink | fixtures::kNoProcLink, probeEmptyPathLink},
    {"no O_TMPFILE: a named temporary", fixtures::kNoTmpfile, probeTmpfile},
    {"nor RENAME_NOREPLACE: published by a hard link", fixtures::kNoTmpfile | fixtures::kNoRenameFlags,
     probeRenameFlags},
    {"nor hard links (FAT): test, then rename",
     fixtures::kNoTmpfile | fixtures::kNoRenameFlags | fixtures::kNoHardLinks, probeRenameFlags},
};

// Every outcome of writeOutputFile, checked in a child that has `system`'s
// faults. Returns what went wrong, one line each.
std::string checkEveryOutcome(const System& system, const std::string& dir) {
  std::string wrong;
  const auto expect = [&wrong](bool ok, const std::string& what) {
    if (!ok) wrong += what + "\n";
  };
  const auto file = [&dir](const char* name) { return dir + "/" + name; };
  const auto holds = [](const std::string& path, const Bytes& bytes) { return fixtures::readFile(path) == bytes; };
  const Bytes old = filler(5, 0x33);

  if (!fixtures::installSyscallFaults(system.faults)) return "the faults cannot be installed\n";
  if (system.probe != probeNothing) expect(system.probe(dir) != 0, "the faults are not in force");

  expect(writeOutputFile(file("new"), ByteView(kData), CreateMode::exclusive) == RESULT_OK, "exclusive: new file");
  expect(holds(file("new"), kData), "exclusive: new file's bytes");
  fixtures::writeFile(file("old"), old);
  expect(writeOutputFile(file("old"), ByteView(kData), CreateMode::exclusive) == RESULT_OUTPUT_EXISTS,
         "exclusive: existing file");
  expect(holds(file("old"), old), "exclusive: existing file kept");
  expect(::symlink("old", file("link").c_str()) == 0, "exclusive: the link made");
  expect(writeOutputFile(file("link"), ByteView(kData), CreateMode::exclusive) == RESULT_OUTPUT_EXISTS,
         "exclusive: link");
  expect(writeOutputFile(file("old"), ByteView(kData), OutputMode(CreateMode::replace, true)) == RESULT_OK,
         "replace with sync");
  expect(holds(file("old"), kData), "replace: bytes");
  expect(writeOutputFile(file("link"), ByteView(old), CreateMode::replace) == RESULT_OK, "replace: link");
  expect(holds(file("link"), old) && holds(file("old"), kData), "replace: the link, not its target");
  expect(writeOutputFile(file("synced"), ByteView(kData), OutputMode(CreateMode::exclusive, true)) == RESULT_OK,
         "exclusive with sync");
  // The check is asked only when something is at the path, and can keep it.
  int asked = 0;
  OutputMode guarded(CreateMode::replace);
  guarded.mayReplace = [](const OutputTarget&, const void* count) {
    ++*static_cast<int*>(const_cast<void*>(count));
    return false;
  };
  guarded.replaceContext = &asked;
  expect(writeOutputFile(file("old"), ByteView(old), guarded) == ERR_OUTPUT_REFUSED, "replace: refused");
  expect(holds(file("old"), kData) && asked == 1, "replace: refused, the entry kept");
  expect(writeOutputFile(file("guarded"), ByteView(old), guarded) == RESULT_OK && asked == 1,
         "replace: nothing there to ask about");
  ::unlink(file("guarded").c_str());
  ::mkdir(file("dir").c_str(), 0755);
  expect(writeOutputFile(file("dir"), ByteView(kData), CreateMode::replace) == ERR_CANT_OPEN, "replace: directory");
  expect(writeOutputFile(file("none/x"), ByteView(kData), CreateMode::exclusive) == ERR_CANT_OPEN, "no folder");

  // A time given is the file's, on every way it takes its name (a copy to a
  // named temporary included), replacing or not, synced or not.
  const auto timesAre = [](const std::string& path, FileTime t) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec == t.seconds && st.st_mtim.tv_nsec == t.nanoseconds &&
           st.st_atim.tv_sec == t.seconds && st.st_atim.tv_nsec == t.nanoseconds;
  };
  OutputMode timed(CreateMode::exclusive);
  timed.modified = FileTime{917439194, 123456789};
  expect(writeOutputFile(file("timed"), ByteView(kData), timed) == RESULT_OK, "a time: new file");
  expect(timesAre(file("timed"), *timed.modified), "a time: the new file's");
  timed.create = CreateMode::replace;
  timed.sync = true;
  timed.modified = FileTime{-86400, 999999999};  // before the epoch too
  expect(writeOutputFile(file("timed"), ByteView(old), timed) == RESULT_OK, "a time: replacing, synced");
  // Looked at before the read, which may move the access time (relatime).
  expect(timesAre(file("timed"), *timed.modified), "a time: the replacing file's");
  expect(holds(file("timed"), old), "a time: the replacing file's bytes");

  // Last, since the limit stays: a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit rl{1000, 1000};
  ::setrlimit(RLIMIT_FSIZE, &rl);
  const Bytes big = filler(4096);
  expect(writeOutputFile(file("old"), ByteView(big), CreateMode::replace) == ERR_BAD_WRITE, "full disk: replace");
  expect(holds(file("old"), kData), "full disk: earlier file kept");
  expect(writeOutputFile(file("full"), ByteView(big), CreateMode::exclusive) == ERR_BAD_WRITE, "full disk: new");

  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    expect(name == "new" || name == "old" || name == "link" || name == "synced" || name == "dir" || name == "timed",
           "left behind: " + name);
  }
  return wrong;
}

TEST(WriteOutputFile, EveryWayOfPublishingBehavesAlike) {
  for (const System& system : kSystems) {
    SCOPED_TRACE(system.name);
    fixtures::TempDir dir;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      const std::string wrong = checkEveryOutcome(system, dir.path());
      (void)!::write(report[1], wrong.data(), wrong.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string wrong;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
      wrong.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (wrong == "the faults cannot be installed\n") GTEST_SKIP() << "seccomp is not available here";
    EXPECT_EQ(wrong, "");
  }
}

}  // namespace
}  // namespace lumquist
