// saveImageInfo under a file-size limit (POSIX's RLIMIT_FSIZE).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <lumquist/image/digita_image.h>

#include "fixtures/digita_file.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::TempDir;

TEST(SaveImageInfo, AFailedWriteLeavesNoFile) {
  const fixtures::DigitaFile file = fixtures::buildDigitaFile();
  DigitaImage image;
  ASSERT_EQ(image.loadFromBytes(file.bytes, "photo.jpg"), RESULT_OK);
  TempDir dir;
  const std::string path = dir.file("photo.txt");

  // In a child limited to files of 1000 bytes, far less than the report.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    ::_exit(image.saveImageInfo(path, 0) == ERR_BAD_WRITE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "saveImageInfo did not report ERR_BAD_WRITE";
  EXPECT_FALSE(dir.exists("photo.txt"));
}

}  // namespace
}  // namespace lumquist
