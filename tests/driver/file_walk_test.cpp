#include "driver/plan/file_walk.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plan/names.h"
#include "driver/reports/file_lines.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::TempDir;

void makeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }
void makeFile(const std::string& path) { fixtures::writeFile(path, fixtures::Bytes{0xFF, 0xD8}); }
void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// One line per item, relative to `root` where the path lies below it.
std::vector<std::string> describe(const std::vector<WorkItem>& items, const std::string& root) {
  std::vector<std::string> lines;
  for (const WorkItem& item : items) {
    std::string path = item.path;
    if (path.starts_with(root)) path = "ROOT" + path.substr(root.size());
    const char* kind = item.kind == WorkItem::Kind::file                     ? "file"
                       : item.kind == WorkItem::Kind::folderWithoutRecursion ? "folder"
                                                                               : "unreadable";
    std::string line = std::string(kind) + " " + path + " sub=" + item.subFolder + " stem=" + item.stem;
    if (item.error != 0) line += " error=" + std::to_string(item.error);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> walk(const std::vector<std::string>& arguments, bool recursive, const std::string& root) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return describe(expandArguments(views, recursive, false).items, root);
}

TEST(HasJpegSuffix, AcceptsBothSpellingsInAnyCase) {
  for (const char* name : {"a.jpg", "a.JPG", "a.Jpg", "a.jpeg", "A.JPEG", "a.jPeG", ".jpg", "x.tar.jpg"}) {
    EXPECT_TRUE(hasJpegSuffix(name)) << name;
  }
  for (const char* name : {"a.jpe", "a.jpg.txt", "ajpg", "a.jpgx", "a.png", "jpg", "", "a.jp"}) {
    EXPECT_FALSE(hasJpegSuffix(name)) << name;
  }
}

// A card dump with everything the walk must tell apart.
class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string r = root();
    makeFile(r + "/Z.jpg");  // 'Z' sorts before 'a' byte-wise, in every locale
    makeFolder(r + "/a");
    makeFile(r + "/a/x.jpg");
    makeFile(r + "/a/y.txt");
    makeFile(r + "/a.jpeg");
    makeFile(r + "/a.jpg");
    makeFile(r + "/b.JPG");
    makeFile(r + "/c.Jpeg");
    makeLink("missing", r + "/dangling.jpg");  // taken: its load says it cannot be opened
    makeFolder(r + "/dir.jpg");                // a folder, whatever its name
    makeFile(r + "/dir.jpg/z.jpg");
    makeFolder(r + "/empty");
    ASSERT_EQ(mkfifo((r + "/fifo.jpg").c_str(), 0644), 0);  // never opened: it would block
    makeLink("a", r + "/link-to-a");                        // a link to a folder: not followed
    makeLink("b.JPG", r + "/link.jpg");                     // a link to a file: taken
    makeFile(r + "/notes.txt");
    makeFolder(r + "/sub");
    makeFolder(r + "/sub/deeper");
    makeFile(r + "/sub/deeper/p.jpg");
  }
  std::string root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST_F(FolderTree, WalkTakesJpegFilesInNameOrderWithTheirSubFolders) {
  const std::vector<std::string> expected = {
      "file ROOT/Z.jpg sub= stem=Z",
      "file ROOT/a/x.jpg sub=a stem=x",
      "file ROOT/a.jpeg sub= stem=a",
      "file ROOT/a.jpg sub= stem=a",
      "file ROOT/b.JPG sub= stem=b",
      "file ROOT/c.Jpeg sub= stem=c",
      "file ROOT/dangling.jpg sub= stem=dangling",
      "file ROOT/dir.jpg/z.jpg sub=dir.jpg stem=z",
      "file ROOT/link.jpg sub= stem=link",
      "file ROOT/sub/deeper/p.jpg sub=sub/deeper stem=p",
  };
  EXPECT_EQ(walk({root()}, true, root()), expected);
  // A trailing separator on the argument is not doubled.
  std::vector<std::string> withSlash = walk({root() + "/"}, true, root() + "/");
  for (std::string& line : withSlash) line.replace(line.find("ROOT"), 4, "ROOT/");
  EXPECT_EQ(withSlash, walk({root()}, true, root()));
}

TEST_F(FolderTree, ArgumentsKeepTheirOrderAndFilesNamedDirectlyAreTakenWhateverTheirName) {
  const std::string r = root();
  EXPECT_EQ(walk({r + "/notes.txt", r + "/sub", "missing.jpg", r + "/link-to-a"}, true, r),
            (std::vector<std::string>{
                "file ROOT/notes.txt sub= stem=notes",
                // The argument contributes nothing to the sub-folder.
                "file ROOT/sub/deeper/p.jpg sub=deeper stem=p",
                "file missing.jpg sub= stem=missing",
                // A link named on the command line is followed.
                "file ROOT/link-to-a/x.jpg sub= stem=x",
            }));
}

FileIdentity identityOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The files are known by device and inode before any work starts, so that
// no save replaces one; a link by the file it leads to.
TEST_F(FolderTree, EveryFileItemKnowsItsFileLinksFollowed) {
  const std::string r = root();
  const Expansion expansion = expandArguments(std::vector<std::string_view>{r, r + "/notes.txt", "missing.jpg"}, true, false);
  for (const WorkItem& item : expansion.items) {
    SCOPED_TRACE(item.path);
    if (item.path.ends_with("dangling.jpg") || item.path == "missing.jpg") {
      EXPECT_FALSE(item.identity);
    } else if (item.path.ends_with("link.jpg")) {
      EXPECT_EQ(item.identity, identityOf(r + "/b.JPG"));
    } else {
      EXPECT_EQ(item.identity, identityOf(item.path));
    }
  }
}

// The -o folder met inside a walked tree is passed over with all it holds,
// whatever path leads to it; named as the argument, it is walked.
TEST_F(FolderTree, TheOutputFolderIsNotWalkedBelowAnArgument) {
  const std::string r = root();
  const FileIdentity sub = identityOf(r + "/sub");
  std::vector<std::string_view> arguments{r};
  const Expansion expansion = expandArguments(arguments, true, false, sub);
  std::vector<std::string> lines = describe(expansion.items, r);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "file ROOT/sub/deeper/p.jpg sub=sub/deeper stem=p"), lines.end());
  EXPECT_EQ(lines.size(), 9u);
  EXPECT_EQ(expansion.skippedFolder, r + "/sub");
  const std::string viaLink = r + "/sub-link/";
  makeLink("sub", r + "/sub-link");
  arguments = {viaLink};
  const Expansion named = expandArguments(arguments, true, false, sub);
  EXPECT_EQ(describe(named.items, r), std::vector<std::string>{"file ROOT/sub-link/deeper/p.jpg sub=deeper stem=p"});
  EXPECT_FALSE(named.skippedFolder);
}

// Without -r, arguments are looked at before the run only when asked (a run
// with -w): then a folder (a link to one too) is a folder item, a file knows
// its identity, and what names nothing has none. Otherwise nothing is looked
// at before its turn; an argument whose load fails is then found to be a
// folder, and only then.
TEST_F(FolderTree, WithoutRecursionAFolderArgumentIsFoundBeforeOrWhenItFailsToLoad) {
  const std::string r = root();
  const std::vector<std::string> arguments{r, r + "/a.jpg", r + "/link-to-a", "missing.jpg"};
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const std::vector<WorkItem> looked = expandArguments(views, false, true).items;
  EXPECT_EQ(describe(looked, r), (std::vector<std::string>{
                                     "folder ROOT sub= stem=",
                                     "file ROOT/a.jpg sub= stem=a",
                                     "folder ROOT/link-to-a sub= stem=",
                                     "file missing.jpg sub= stem=missing",
                                 }));
  EXPECT_EQ(looked[1].identity, identityOf(r + "/a.jpg"));
  EXPECT_FALSE(looked[3].identity);
  // Looked at by name in the folder, or whole where there is no name.
  const std::vector<std::string> odd{r + "/", r + "/a/..", r + "/a/./x.jpg", r + "/missing/x.jpg", "."};
  const std::vector<WorkItem> oddItems =
      expandArguments(std::vector<std::string_view>(odd.begin(), odd.end()), false, true).items;
  ASSERT_EQ(oddItems.size(), odd.size());
  EXPECT_EQ(oddItems[0].kind, WorkItem::Kind::folderWithoutRecursion);
  EXPECT_EQ(oddItems[1].kind, WorkItem::Kind::folderWithoutRecursion);
  EXPECT_EQ(oddItems[2].identity, identityOf(r + "/a/x.jpg"));
  EXPECT_FALSE(oddItems[3].identity);
  EXPECT_EQ(oddItems[4].kind, WorkItem::Kind::folderWithoutRecursion);

  const std::vector<WorkItem> items = expandArguments(views, false, false).items;
  EXPECT_EQ(describe(items, r), (std::vector<std::string>{
                                    "file ROOT sub= stem=" + r.substr(r.rfind('/') + 1),
                                    "file ROOT/a.jpg sub= stem=a",
                                    "file ROOT/link-to-a sub= stem=link-to-a",
                                    "file missing.jpg sub= stem=missing",
                                }));
  std::vector<std::string> folders;
  for (const WorkItem& item : items) {
    EXPECT_FALSE(item.identity) << item.path;
    if (const auto folder = unwalkedFolder(item)) folders.push_back(describe({*folder}, r).front());
  }
  EXPECT_EQ(folders, (std::vector<std::string>{"folder ROOT sub= stem=", "folder ROOT/link-to-a sub= stem="}));
}

// Runs `body` without the power to read what its mode forbids: as is when
// the test is not run by root, else in a child that has become "nobody".
// Returns what `body` returned, or "" with a skip reason.
std::string runUnprivileged(const std::function<std::string()>& body, std::string& skipReason) {
  if (geteuid() != 0) return body();
  int channel[2];
  if (pipe(channel) != 0) {
    skipReason = "no pipe";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result = "!cannot drop privileges";
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) result = body();
    std::size_t done = 0;
    while (done < result.size()) {
      const ssize_t n = write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (result.starts_with("!")) {
    skipReason = result.substr(1);
    return {};
  }
  return result;
}

TEST(UnreadableFolder, IsReportedAtItsPlaceAndTheWalkGoesOn) {
  TempDir dir;
  const std::string r = dir.path();
  ASSERT_EQ(chmod(r.c_str(), 0755), 0);  // the unprivileged child must reach it
  makeFile(r + "/a.jpg");
  makeFolder(r + "/locked");
  makeFile(r + "/locked/hidden.jpg");
  makeFile(r + "/z.jpg");
  makeFolder(r + "/lockedArgument");
  ASSERT_EQ(chmod((r + "/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((r + "/lockedArgument").c_str(), 0), 0);

  std::string skipReason;
  const std::string got = runUnprivileged(
      [&] {
        if (access(r.c_str(), R_OK | X_OK) != 0) return std::string("!the test folder is out of reach");
        std::string lines;
        for (const std::string& line : walk({r, r + "/lockedArgument"}, true, r)) lines += line + "\n";
        return lines;
      },
      skipReason);
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  const std::string denied = std::to_string(EACCES);
  EXPECT_EQ(got, "file ROOT/a.jpg sub= stem=a\n"
                 "unreadable ROOT/locked sub=locked stem= error=" + denied + "\n"
                 "unreadable ROOT/lockedArgument sub=lockedArgument stem= error=" + denied + "\n"
                 "file ROOT/z.jpg sub= stem=z\n"
                 // Named as an argument: no sub-folder.
                 "unreadable ROOT/lockedArgument sub= stem= error=" + denied + "\n");
}

TEST(FolderReport, TextsOfTheFolderItems) {
  std::string out = "before\n";
  appendFolderReport(out, WorkItem{WorkItem::Kind::folderWithoutRecursion, "DCIM", "", "", 0});
  appendFolderReport(out, WorkItem{WorkItem::Kind::unreadableFolder, "DCIM/100", "100", "", EACCES});
  appendFolderReport(out, WorkItem{WorkItem::Kind::file, "x.jpg", "", "x", 0});
  EXPECT_EQ(out,
            "before\n"
            "Skipping folder (use -r to walk it): DCIM\n"
            "Can't read the folder: Permission denied\n"
            "Error reading folder, skipping: DCIM/100\n");
  EXPECT_EQ(folderProblem(WorkItem{WorkItem::Kind::folderWithoutRecursion, "DCIM", "", "", 0}),
            "Is a folder (use -r to walk it)");
  EXPECT_EQ(folderProblem(WorkItem{WorkItem::Kind::unreadableFolder, "DCIM", "", "", ELOOP}),
            "Can't read the folder: Too many levels of symbolic links");
}

}  // namespace
}  // namespace lumquist
