#include "driver/outputs/output_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include <lumquist/container/output_file.h>

#include "driver/plan/names.h"
#include "fixtures/host_path.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::TempDir;

namespace fs = std::filesystem;

// `path` with each '/' the host's separator, as the walk gives sub-folders
// and as a user of the host types the -o folder.
std::string host(std::string path) { return fixtures::hostPath(std::move(path)); }

fs::file_type typeOf(const std::string& path) { return fs::symlink_status(path).type(); }

const fixtures::Bytes kBytes = {1, 2, 3};

ResultCode save(const OutputTarget& target) { return writeOutputFile(target, kBytes, CreateMode::exclusive); }

// The folder as given, one separator, the stem and the suffix: a trailing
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
    folder.moveTo(host(c.directory), host(c.subFolder));
    const OutputTarget target = folder.target(c.stem, c.suffix);
    EXPECT_EQ(folder.path(), host(c.folder));
    EXPECT_EQ(folder.outputPath(), host(c.path));
    EXPECT_EQ(target.path, host(c.path));
    EXPECT_EQ(target.folder, host(c.folder));
    EXPECT_EQ(target.name, std::string(c.stem) + c.suffix);
  }
}

// Made only when a save is about to publish into it, each missing component
// below the -o folder, which is never made.
TEST(OutputFolder, MakesMissingComponentsWhenTheFirstOutputIsPublished) {
  TempDir dir;
  const std::string out = dir.file("out");
  ASSERT_TRUE(fs::create_directory(out));
  OutputFolder folder;
  folder.moveTo(out, host("a/b/c"));
  const OutputTarget unused = folder.target("x", "_p.jpg");
  EXPECT_EQ(typeOf(dir.file("out/a")), fs::file_type::not_found);  // nothing made for a target alone
  EXPECT_EQ(save(folder.target("x", "_p.jpg")), RESULT_OK);
  EXPECT_EQ(save(folder.target("x", ".txt")), RESULT_OK);
  folder.moveTo(out, host("a/d"));  // a exists already
  EXPECT_EQ(save(folder.target("y", "_p.jpg")), RESULT_OK);
  for (const char* sub : {"out/a", "out/a/b", "out/a/b/c", "out/a/d"}) {
    EXPECT_EQ(typeOf(dir.file(sub)), fs::file_type::directory) << sub;
  }
  EXPECT_EQ(typeOf(dir.file("out/a/b/c/x.txt")), fs::file_type::regular);
  EXPECT_EQ(folder.takeFailure(), 0);
  (void)unused;
}

// A folder that cannot be made fails each save into it, with the mkdir's
// error told once; the -o folder is not made, and a file in the way stays.
TEST(OutputFolder, AFolderThatCannotBeMadeIsToldOnce) {
  TempDir dir;
  const std::string out = dir.file("out");
  ASSERT_TRUE(fs::create_directory(out));
  fixtures::writeFile(dir.file("out/file"), kBytes);
  OutputFolder folder;
  struct Case {
    std::string directory;
    std::string subFolder;
    int error;
  };
  const Case cases[] = {
      {dir.file("missing"), "a", ENOENT},
      {out, "file", EEXIST},
      // Windows' CreateDirectory tells only that the name is taken.
      {out, host("file/x"), hostSeparator() == '\\' ? EEXIST : ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subFolder);
    folder.moveTo(c.directory, c.subFolder);
    EXPECT_EQ(save(folder.target("x", "_p.jpg")), ERR_CANT_OPEN);
    EXPECT_EQ(folder.takeFailure(), c.error);
    EXPECT_EQ(save(folder.target("x", ".txt")), ERR_CANT_OPEN);
    EXPECT_EQ(folder.takeFailure(), 0);
  }
  EXPECT_EQ(typeOf(dir.file("missing")), fs::file_type::not_found);
  EXPECT_EQ(typeOf(dir.file("out/file")), fs::file_type::regular);
  EXPECT_EQ(folderFailureLine("out/file", EEXIST), "Can't make the output folder out/file: File exists\n");
}

}  // namespace
}  // namespace lumquist
