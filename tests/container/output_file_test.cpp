#include "container/output_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "fixtures/temp_dir.h"
#include "test_bytes.h"

namespace lumquist {
namespace {

using test::Bytes;
using test::operator+;

const Bytes kData = {0x00, 0x0A, 0x0D, 0x1A, 0xFF, 0x0A};  // no line-end translation

TEST(WriteOutputFile, CreatesOrReplacesTheFile) {
  fixtures::TempDir dir;
  for (const CreateMode mode : {CreateMode::replace, CreateMode::exclusive}) {
    const std::string path = dir.file(mode == CreateMode::replace ? "r.bin" : "x.bin");
    ASSERT_EQ(writeOutputFile(path, ByteView(kData), mode), RESULT_OK);
    EXPECT_EQ(fixtures::readFile(path), kData);
  }
  const std::string path = dir.file("r.bin");
  fixtures::writeFile(path, test::filler(100));
  ASSERT_EQ(writeOutputFile(path, ByteView(kData).first(2), CreateMode::replace), RESULT_OK);
  EXPECT_EQ(fixtures::readFile(path), Bytes(kData.begin(), kData.begin() + 2));  // truncated, not overlaid
  ASSERT_EQ(writeOutputFile(path, ByteView(), CreateMode::replace), RESULT_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(WriteOutputFile, ExclusiveModeTouchesNothingThatExists) {
  fixtures::TempDir dir;
  const std::string existing = dir.file("old.bin");
  fixtures::writeFile(existing, test::filler(3));
  EXPECT_EQ(writeOutputFile(existing, ByteView(kData), CreateMode::exclusive), ERR_OUTPUT_EXISTS);
  EXPECT_EQ(fixtures::readFile(existing), test::filler(3));

  // A planted link is neither followed nor replaced, even when it dangles.
  const std::string target = dir.file("target.bin");
  const std::string link = dir.file("link.bin");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(writeOutputFile(link, ByteView(kData), CreateMode::exclusive), ERR_OUTPUT_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(WriteOutputFile, CannotOpen) {
  fixtures::TempDir dir;
  for (const CreateMode mode : {CreateMode::replace, CreateMode::exclusive}) {
    EXPECT_EQ(writeOutputFile(dir.file("missing/out.bin"), ByteView(kData), mode), ERR_CANT_OPEN);
  }
  // A directory at the path: replace cannot open it; exclusive finds it there.
  EXPECT_EQ(writeOutputFile(dir.path(), ByteView(kData), CreateMode::replace), ERR_CANT_OPEN);
  EXPECT_EQ(writeOutputFile(dir.path(), ByteView(kData), CreateMode::exclusive), ERR_OUTPUT_EXISTS);
  EXPECT_TRUE(dir.listFiles().empty());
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
    const Bytes data = test::filler(4096);
    ::_exit(writeOutputFile(path, ByteView(data), mode) == ERR_BAD_WRITE ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(WriteOutputFile, AFailedWriteLeavesNoFile) {
  fixtures::TempDir dir;
  // 0: the first write fails; 1000: a short write, then the failing one.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1000}}) {
    for (const CreateMode mode : {CreateMode::replace, CreateMode::exclusive}) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << (mode == CreateMode::replace ? " replace" : " exclusive"));
      const std::string path = dir.file("big.bin");
      if (mode == CreateMode::replace) fixtures::writeFile(path, test::filler(10));
      EXPECT_EQ(writeUnderSizeLimit(path, limit, mode), 0);
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

}  // namespace
}  // namespace lumquist
