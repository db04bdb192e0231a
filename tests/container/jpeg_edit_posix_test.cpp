// insertMarkerBlock where POSIX decides: the file's mode, a symbolic link,
// permission bits that count for a user who is not root, a file-size limit.

#include <lumquist/container/jpeg_edit.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "fixtures/flashpix.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/minimal_app1.h"
#include "fixtures/segments.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::filler;
using fixtures::operator+;
using fixtures::segment;

Bytes smallDigitaFile() {
  return fixtures::jpegAround(segment(0xE0, filler(3)) + fixtures::minimalApp1(Endian::little) +
                              fixtures::flashPixSegment(1, 5) + fixtures::flashPixSegment(2, 1, 40));
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(InsertMarkerBlock, RewritesTheTargetOfALink) {
  fixtures::TempDir dir;
  const std::string target = dir.file("t.jpg");
  const std::string link = dir.file("l.jpg");
  fixtures::writeFile(target, Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  ASSERT_EQ(::symlink("t.jpg", link.c_str()), 0);
  const Bytes block = segment(0xE0, {});
  ASSERT_EQ(insertMarkerBlock(link, ByteView(block)), RESULT_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(fixtures::readFile(target), (Bytes{0xFF, 0xD8} + block + Bytes{0xFF, 0xD9}));
}

// Runs `body` in a child process (as an unprivileged user when the tests run
// as root, so that permission bits count); the child's exit status is the
// number of failed expectations it counted.
template <typename Body>
int inChild(Body body, bool dropRoot) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (dropRoot && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(InsertMarkerBlock, LeavesAFileItMayNotWriteAlone) {
  fixtures::TempDir dir;
  // Reachable and writable for the unprivileged child.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const Bytes old = {0xFF, 0xD8, 0xFF, 0xD9};
  const Bytes block = segment(0xE0, {});
  // The control: the same child may rewrite a file it may write.
  const std::string allowed = dir.file("open.jpg");
  fixtures::writeFile(allowed, old);
  ASSERT_EQ(::chmod(allowed.c_str(), 0666), 0);
  EXPECT_EQ(inChild([&] { return insertMarkerBlock(allowed, ByteView(block)) == RESULT_OK ? 0 : 1; }, true), 0);
  EXPECT_EQ(fixtures::readFile(allowed), (Bytes{0xFF, 0xD8} + block + Bytes{0xFF, 0xD9}));

  const std::string readOnly = dir.file("ro.jpg");
  fixtures::writeFile(readOnly, old);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(inChild([&] { return insertMarkerBlock(readOnly, ByteView(block)) == ERR_CANT_OPEN ? 0 : 1; }, true), 0);
  EXPECT_EQ(fixtures::readFile(readOnly), old);
  EXPECT_EQ(modeOf(readOnly), 0444u);

  // A writable file in a directory where no temporary file can be made.
  const std::filesystem::path sub = std::filesystem::path(dir.path()) / "locked";
  std::filesystem::create_directory(sub);
  const std::string writable = (sub / "rw.jpg").string();
  fixtures::writeFile(writable, old);
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  EXPECT_EQ(inChild([&] { return insertMarkerBlock(writable, ByteView(block)) == ERR_CANT_OPEN ? 0 : 1; }, true), 0);
  EXPECT_EQ(fixtures::readFile(writable), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator()), 1);
}

TEST(InsertMarkerBlock, AFailedWriteLeavesTheOriginalWhole) {
  fixtures::TempDir dir;
  const Bytes old = smallDigitaFile();
  const Bytes block = segment(0xE0, filler(30)) + segment(0xE1, filler(30));
  const std::string path = dir.file("a.jpg");
  // Limits that make the first, the second and the third write fail.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{2}, rlim_t{2 + block.size() - 1}, rlim_t{2 + block.size()},
                             rlim_t{old.size() + block.size() - 1}}) {
    SCOPED_TRACE(limit);
    fixtures::writeFile(path, old);
    const int failed = inChild(
        [&] {
          std::signal(SIGXFSZ, SIG_IGN);
          const rlimit rl{limit, limit};
          if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
          return insertMarkerBlock(path, ByteView(block)) == ERR_BAD_WRITE ? 0 : 1;
        },
        false);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(fixtures::readFile(path), old);
    EXPECT_EQ(dir.listFiles(), std::vector<std::string>{"a.jpg"});
  }
}

TEST(InsertMarkerBlock, KeepsTheModeOfTheFile) {
  fixtures::TempDir dir;
  const std::string path = dir.file("a.jpg");
  fixtures::writeFile(path, Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const Bytes block = segment(0xE0, {});
  ASSERT_EQ(insertMarkerBlock(path, ByteView(block)), RESULT_OK);
  EXPECT_EQ(modeOf(path), 0640u);
}

}  // namespace
}  // namespace lumquist
