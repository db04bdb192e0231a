#include "driver/plan/file_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plan/names.h"
#include "driver/reports/file_lines.h"
#include "file_walk_helpers.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::TempDir;
using namespace walk_test;

TEST(HasJpegSuffix, AcceptsBothSpellingsInAnyCase) {
  for (const char* name : {"a.jpg", "a.JPG", "a.Jpg", "a.jpeg", "A.JPEG", "a.jPeG", ".jpg", "x.tar.jpg"}) {
    EXPECT_TRUE(hasJpegSuffix(name)) << name;
  }
  for (const char* name : {"a.jpe", "a.jpg.txt", "ajpg", "a.jpgx", "a.png", "jpg", "", "a.jp"}) {
    EXPECT_FALSE(hasJpegSuffix(name)) << name;
  }
}

// A card dump with the files and folders the walk must tell apart (links
// and FIFOs: file_walk_posix_test.cpp). Paths are typed with the host's
// separator.
class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string r = root();
    makeFile(host(r + "/Z.jpg"));  // 'Z' sorts before 'a' byte-wise, in every locale
    makeFolder(host(r + "/a"));
    makeFile(host(r + "/a/x.jpg"));
    makeFile(host(r + "/a/y.txt"));
    makeFile(host(r + "/a.jpeg"));
    makeFile(host(r + "/a.jpg"));
    makeFile(host(r + "/b.JPG"));
    makeFile(host(r + "/c.Jpeg"));
    makeFolder(host(r + "/dir.jpg"));  // a folder, whatever its name
    makeFile(host(r + "/dir.jpg/z.jpg"));
    makeFolder(host(r + "/empty"));
    makeFile(host(r + "/notes.txt"));
    makeFolder(host(r + "/sub"));
    makeFolder(host(r + "/sub/deeper"));
    makeFile(host(r + "/sub/deeper/p.jpg"));
  }
  std::string root() const { return dir_.path().string(); }

 private:
  TempDir dir_;
};

TEST_F(FolderTree, WalkTakesJpegFilesInNameOrderWithTheirSubFolders) {
  const std::vector<std::string> expected = host(std::vector<std::string>{
      "file ROOT/Z.jpg sub= stem=Z",
      "file ROOT/a/x.jpg sub=a stem=x",
      "file ROOT/a.jpeg sub= stem=a",
      "file ROOT/a.jpg sub= stem=a",
      "file ROOT/b.JPG sub= stem=b",
      "file ROOT/c.Jpeg sub= stem=c",
      "file ROOT/dir.jpg/z.jpg sub=dir.jpg stem=z",
      "file ROOT/sub/deeper/p.jpg sub=sub/deeper stem=p",
  });
  EXPECT_EQ(walk({root()}, true, root()), expected);
  // A trailing separator on the argument is not doubled.
  std::vector<std::string> withSlash = walk({host(root() + "/")}, true, host(root() + "/"));
  for (std::string& line : withSlash) line.replace(line.find("ROOT"), 4, host("ROOT/"));
  EXPECT_EQ(withSlash, walk({root()}, true, root()));
}

TEST_F(FolderTree, ArgumentsKeepTheirOrderAndFilesNamedDirectlyAreTakenWhateverTheirName) {
  const std::string r = root();
  EXPECT_EQ(walk({host(r + "/notes.txt"), host(r + "/sub"), "missing.jpg"}, true, r),
            host(std::vector<std::string>{
                "file ROOT/notes.txt sub= stem=notes",
                // The argument contributes nothing to the sub-folder.
                "file ROOT/sub/deeper/p.jpg sub=deeper stem=p",
                "file missing.jpg sub= stem=missing",
            }));
}

// The files are known by their identity before any work starts, so that
// no save replaces one.
TEST_F(FolderTree, EveryFileItemKnowsItsFile) {
  const std::string r = root();
  const Expansion expansion =
      expandArguments(std::vector<std::string_view>{r, host(r + "/notes.txt"), "missing.jpg"}, true, false);
  for (const WorkItem& item : expansion.items) {
    SCOPED_TRACE(item.path());
    if (item.path() == "missing.jpg") {
      EXPECT_FALSE(item.identity());
    } else {
      EXPECT_EQ(item.identity(), identityOf(item.path()));
    }
  }
}

// The -o folder met inside a walked tree is passed over with all it holds;
// named as the argument, it is walked.
TEST_F(FolderTree, TheOutputFolderIsNotWalkedBelowAnArgument) {
  const std::string r = root();
  const FileIdentity sub = identityOf(host(r + "/sub"));
  std::vector<std::string_view> arguments{r};
  const Expansion expansion = expandArguments(arguments, true, false, sub);
  std::vector<std::string> lines = describe(expansion.items, r);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), host("file ROOT/sub/deeper/p.jpg sub=sub/deeper stem=p")),
            lines.end());
  EXPECT_EQ(lines.size(), 7u);
  EXPECT_EQ(expansion.skippedFolder, host(r + "/sub"));
  const std::string named = host(r + "/sub/");
  arguments = {named};
  const Expansion walked = expandArguments(arguments, true, false, sub);
  EXPECT_EQ(describe(walked.items, r), host(std::vector<std::string>{"file ROOT/sub/deeper/p.jpg sub=deeper stem=p"}));
  EXPECT_FALSE(walked.skippedFolder);
}

// Without -r, arguments are looked at before the run only when asked (a run
// with -w): then a folder is a folder item, a file knows its identity, and
// what names nothing has none. Otherwise nothing is looked at before its
// turn; an argument whose load fails is then found to be a folder, and only
// then.
TEST_F(FolderTree, WithoutRecursionAFolderArgumentIsFoundBeforeOrWhenItFailsToLoad) {
  const std::string r = root();
  const std::vector<std::string> arguments{r, host(r + "/a.jpg"), host(r + "/a"), "missing.jpg"};
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const WorkItems looked = expandArguments(views, false, true).items;
  EXPECT_EQ(describe(looked, r), host(std::vector<std::string>{
                                     "folder ROOT sub= stem=",
                                     "file ROOT/a.jpg sub= stem=a",
                                     "folder ROOT/a sub= stem=",
                                     "file missing.jpg sub= stem=missing",
                                 }));
  EXPECT_EQ(looked[1].identity(), identityOf(host(r + "/a.jpg")));
  EXPECT_FALSE(looked[3].identity());
  // Looked at by name in the folder, or whole where there is no name.
  const std::vector<std::string> odd{host(r + "/"), host(r + "/a/.."), host(r + "/a/./x.jpg"),
                                     host(r + "/missing/x.jpg"), "."};
  const WorkItems oddItems =
      expandArguments(std::vector<std::string_view>(odd.begin(), odd.end()), false, true).items;
  ASSERT_EQ(oddItems.size(), odd.size());
  EXPECT_EQ(oddItems[0].kind(), WorkItem::Kind::folderWithoutRecursion);
  EXPECT_EQ(oddItems[1].kind(), WorkItem::Kind::folderWithoutRecursion);
  EXPECT_EQ(oddItems[2].identity(), identityOf(host(r + "/a/x.jpg")));
  EXPECT_FALSE(oddItems[3].identity());
  EXPECT_EQ(oddItems[4].kind(), WorkItem::Kind::folderWithoutRecursion);

  const WorkItems items = expandArguments(views, false, false).items;
  EXPECT_EQ(describe(items, r), host(std::vector<std::string>{
                                    "file ROOT sub= stem=" + r.substr(r.find_last_of(host("/")) + 1),
                                    "file ROOT/a.jpg sub= stem=a",
                                    "file ROOT/a sub= stem=a",
                                    "file missing.jpg sub= stem=missing",
                                }));
  std::vector<std::string> folders;
  for (const WorkItem& item : items) {
    EXPECT_FALSE(item.identity()) << item.path();
    if (!namesUnwalkedFolder(item)) continue;
    WorkItems folder;
    folder.add(WorkItem::Kind::folderWithoutRecursion, item.path(), "");
    folders.push_back(describe(folder, r).front());
  }
  EXPECT_EQ(folders, host(std::vector<std::string>{"folder ROOT sub= stem=", "folder ROOT/a sub= stem="}));
}

TEST(FolderReport, TextsOfTheFolderItems) {
  std::string out = "before\n";
  appendFolderReport(out, WorkItem::Kind::folderWithoutRecursion, "DCIM");
  appendFolderReport(out, WorkItem::Kind::unreadableFolder, "DCIM/100", EACCES);
  appendFolderReport(out, WorkItem::Kind::file, "x.jpg");
  EXPECT_EQ(out,
            "before\n"
            "Skipping folder (use -r to walk it): DCIM\n"
            "Can't read the folder: Permission denied\n"
            "Error reading folder, skipping: DCIM/100\n");
  EXPECT_EQ(folderProblem(WorkItem::Kind::folderWithoutRecursion),
            "Is a folder (use -r to walk it)");
}

}  // namespace
}  // namespace lumquist
