// The sub-folders an OutputFolder makes have the mode mkdir gives under the
// umask, as a shell's mkdir -p would.

#include "driver/outputs/output_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include <lumquist/container/output_file.h>

#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

TEST(OutputFolder, SubFoldersAreMadeUnderTheUmask) {
  fixtures::TempDir dir;
  const std::string out = dir.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const mode_t oldMask = umask(027);
  OutputFolder folder;
  folder.moveTo(out, "a/b");
  const fixtures::Bytes bytes = {1, 2, 3};
  const ResultCode code = writeOutputFile(folder.target("x", "_p.jpg"), bytes, CreateMode::exclusive);
  umask(oldMask);
  ASSERT_EQ(code, RESULT_OK);
  for (const char* sub : {"/a", "/a/b"}) {
    struct stat status {};
    ASSERT_EQ(lstat((out + sub).c_str(), &status), 0) << sub;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << sub;
    EXPECT_EQ(status.st_mode & 07777, 0750u) << sub;
  }
}

}  // namespace
}  // namespace lumquist
