#include "driver/outputs/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <lumquist/container/output_file.h>

#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode;
}

const fixtures::Bytes kBytes = {1, 2, 3};

ResultCode save(const OutputTarget& target) { return writeOutputFile(target, kBytes, CreateMode::exclusive); }

// The folder as given, one '/', the stem and the suffix: a trailing
// separator on the directory is kept, and the name is the part behind it.
TEST(OutputFolder, ComposesPathsFromTheDirectoryUnchanged) {
  struct Case {
    const char* directory;
    const char* subFolder;
    const char* stem;
    const char* suffix;
    const char* folder;
    const char* path;
  };
  const Case cases[] = {
      {".", "", "photo", "_p.jpg", ".", "./photo_p.jpg"},
      {"out/", "", "photo", ".properties", "out/", "out//photo.properties"},
      {"out", "", "", "_p.jpg", "out", "out/_p.jpg"},
      {"out", "a/b", "x", ".wav", "out/a/b", "out/a/b/x.wav"},
      {"out/", "a", "x", ".txt", "out//a", "out//a/x.txt"},
  };
  OutputFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    folder.moveTo(c.directory, c.subFolder);
    const OutputTarget target = folder.target(c.stem, c.suffix);
    EXPECT_EQ(folder.path(), c.folder);
    EXPECT_EQ(folder.outputPath(), c.path);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.folder, c.folder);
    EXPECT_EQ(target.name, std::string(c.stem) + c.suffix);
  }
}

// Made only when a save is about to publish into it, each missing component
// below the -o folder, which is never made.
TEST(OutputFolder, MakesMissingComponentsWhenTheFirstOutputIsPublished) {
  TempDir dir;
  const std::string out = dir.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const mode_t oldMask = umask(027);
  OutputFolder folder;
  folder.moveTo(out, "a/b/c");
  const OutputTarget unused = folder.target("x", "_p.jpg");
  EXPECT_EQ(modeOf(out + "/a"), 0u);  // nothing made for a target alone
  EXPECT_EQ(save(folder.target("x", "_p.jpg")), RESULT_OK);
  EXPECT_EQ(save(folder.target("x", ".txt")), RESULT_OK);
  folder.moveTo(out, "a/d");  // a exists already
  EXPECT_EQ(save(folder.target("y", "_p.jpg")), RESULT_OK);
  umask(oldMask);
  for (const char* sub : {"/a", "/a/b", "/a/b/c", "/a/d"}) {
    EXPECT_TRUE(S_ISDIR(modeOf(out + sub))) << sub;
    EXPECT_EQ(modeOf(out + sub) & 07777, 0750u) << sub;
  }
  EXPECT_TRUE(S_ISREG(modeOf(out + "/a/b/c/x.txt")));
  EXPECT_EQ(folder.takeFailure(), 0);
  (void)unused;
}

// A folder that cannot be made fails each save into it, with the mkdir's
// error told once; the -o folder is not made, and a file in the way stays.
TEST(OutputFolder, AFolderThatCannotBeMadeIsToldOnce) {
  TempDir dir;
  const std::string out = dir.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  fixtures::writeFile(out + "/file", kBytes);
  OutputFolder folder;
  struct Case {
    std::string directory;
    const char* subFolder;
    int error;
  };
  const Case cases[] = {
      {dir.file("missing"), "a", ENOENT},
      {out, "file", EEXIST},
      {out, "file/x", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subFolder);
    folder.moveTo(c.directory, c.subFolder);
    EXPECT_EQ(save(folder.target("x", "_p.jpg")), ERR_CANT_OPEN);
    EXPECT_EQ(folder.takeFailure(), c.error);
    EXPECT_EQ(save(folder.target("x", ".txt")), ERR_CANT_OPEN);
    EXPECT_EQ(folder.takeFailure(), 0);
  }
  EXPECT_EQ(modeOf(dir.file("missing")), 0u);
  EXPECT_TRUE(S_ISREG(modeOf(out + "/file")));
  EXPECT_EQ(folderFailureLine("out/file", EEXIST), "Can't make the output folder out/file: File exists\n");
}

}  // namespace
}  // namespace lumquist
