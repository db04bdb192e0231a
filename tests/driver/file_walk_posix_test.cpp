// The walk over what POSIX has besides files and folders: symbolic links,
// FIFOs, and folders whose mode forbids reading them.

#include "driver/plan/file_walk.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/reports/file_lines.h"
#include "file_walk_helpers.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::TempDir;
using namespace walk_test;

void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

class LinkTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string r = root();
    makeFolder(r + "/a");
    makeFile(r + "/a/x.jpg");
    makeFile(r + "/b.JPG");
    makeLink("missing", r + "/dangling.jpg");  // taken: its load says it cannot be opened
    ASSERT_EQ(mkfifo((r + "/fifo.jpg").c_str(), 0644), 0);  // never opened: it would block
    makeLink("a", r + "/link-to-a");                        // a link to a folder: not followed
    makeLink("b.JPG", r + "/link.jpg");                     // a link to a file: taken
    makeFolder(r + "/sub");
    makeFile(r + "/sub/p.jpg");
  }
  std::string root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

TEST_F(LinkTree, WalkTakesLinksToFilesOnlyAndNoFifo) {
  EXPECT_EQ(walk({root()}, true, root()), (std::vector<std::string>{
                                              "file ROOT/a/x.jpg sub=a stem=x",
                                              "file ROOT/b.JPG sub= stem=b",
                                              "file ROOT/dangling.jpg sub= stem=dangling",
                                              "file ROOT/link.jpg sub= stem=link",
                                              "file ROOT/sub/p.jpg sub=sub stem=p",
                                          }));
}

// A link named on the command line is followed, and an item knows the file
// a link leads to.
TEST_F(LinkTree, ALinkNamedIsFollowed) {
  const std::string r = root();
  EXPECT_EQ(walk({r + "/link-to-a"}, true, r), std::vector<std::string>{"file ROOT/link-to-a/x.jpg sub= stem=x"});
  const Expansion expansion = expandArguments(std::vector<std::string_view>{r}, true, false);
  for (const WorkItem& item : expansion.items) {
    SCOPED_TRACE(item.path());
    if (item.path().ends_with("dangling.jpg")) {
      EXPECT_FALSE(item.identity());
    } else {
      EXPECT_EQ(item.identity(), identityOf(item.path().ends_with("link.jpg") ? r + "/b.JPG" : item.path()));
    }
  }
  const std::vector<std::string> arguments{r + "/link-to-a", r + "/link.jpg"};
  const WorkItems looked =
      expandArguments(std::vector<std::string_view>(arguments.begin(), arguments.end()), false, true).items;
  EXPECT_EQ(describe(looked, r),
            (std::vector<std::string>{"folder ROOT/link-to-a sub= stem=", "file ROOT/link.jpg sub= stem=link"}));
}

// The output folder is passed over whatever path leads to it, and walked
// when named, through a link too.
TEST_F(LinkTree, TheOutputFolderNamedThroughALinkIsWalked) {
  const std::string r = root();
  const FileIdentity sub = identityOf(r + "/sub");
  makeLink("sub", r + "/sub-link");
  const Expansion below = expandArguments(std::vector<std::string_view>{r}, true, false, sub);
  EXPECT_EQ(below.skippedFolder, r + "/sub");
  const std::string viaLink = r + "/sub-link/";
  const Expansion named = expandArguments(std::vector<std::string_view>{viaLink}, true, false, sub);
  EXPECT_EQ(describe(named.items, r), std::vector<std::string>{"file ROOT/sub-link/p.jpg sub= stem=p"});
  EXPECT_FALSE(named.skippedFolder);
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

// A loop of links is told in the C library's words, which only POSIX has.
TEST(FolderReport, ALoopOfLinks) {
  EXPECT_EQ(folderProblem(WorkItem::Kind::unreadableFolder, ELOOP),
            "Can't read the folder: Too many levels of symbolic links");
}

}  // namespace
}  // namespace lumquist
