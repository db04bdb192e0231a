#include "driver/plan/work_plan.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/plan/names.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

// Items as the tests below write them: a file by its sub-folder and stem,
// or a folder item.
struct Row {
  WorkItem::Kind kind;
  std::string path;
  std::string subFolder;
  int error = 0;
};

Row file(std::string subFolder, std::string stem) {
  return Row{WorkItem::Kind::file, std::move(stem) + ".jpg", std::move(subFolder)};
}

WorkItems itemsOf(const std::vector<Row>& rows) {
  WorkItems items;
  for (const Row& row : rows) items.add(row.kind, row.path, row.subFolder, row.error);
  return items;
}

TEST(SharedNamePredecessors, ChainsItemsOfOneFolderAndStemIgnoringCase) {
  const WorkItems items = itemsOf({
      file("", "DCP_0001"),          // 0
      file("a", "DCP_0001"),         // 1: another folder
      file("", "dcp_0001"),          // 2: -> 0, the same name on a card's file system
      file("A", "dcp_0001"),         // 3: -> 1
      file("", "DCP_0002"),          // 4
      Row{WorkItem::Kind::folderWithoutRecursion, "DCP_0001", ""},  // 5: writes nothing
      Row{WorkItem::Kind::unreadableFolder, "x", "", 13},            // 6
      file("", ""),                  // 7: the stem of ".jpg"
      file("", "DCP_0001"),          // 8: -> 2, the closest earlier one
      file("ab", "c"),               // 9
      file("a", "bc"),               // 10: not 9, though folder and stem run together are alike
      file("", ""),                  // 11: -> 7
  });
  const std::vector<std::size_t> expected = {kNoPredecessor, kNoPredecessor, 0, 1, kNoPredecessor, kNoPredecessor,
                                             kNoPredecessor, kNoPredecessor, 2, kNoPredecessor, kNoPredecessor, 7};
  EXPECT_EQ(sharedNamePredecessors(items), expected);
}

// An argument that names nothing yet is bound to the closest earlier item
// whose output it names, letters folded, in the same folder however the
// path is spelled; one that exists at the start, or names no output, is not.
TEST(BindReadersOfOutputs, ReadersOfAnEarlierOutputWaitForIt) {
  fixtures::TempDir dir;
  const std::string out = dir.file("out");
  ASSERT_TRUE(std::filesystem::create_directory(out));
  fixtures::writeFile(out + "/there_p.jpg", fixtures::Bytes{0xFF});
  const auto reader = [](std::string path) { return Row{WorkItem::Kind::file, std::move(path), ""}; };
  WorkItems items = itemsOf({
      file("", "big"),                    // 0
      reader(out + "/big_p.jpg"),         // 1 -> 0
      reader(out + "/.//BIG.TXT"),        // 2 -> 0, spelled otherwise
      file("", "big"),                    // 3
      reader(out + "/big_s.jpg"),         // 4 -> 3, the closest
      reader(out + "/big_x.jpg"),         // 5: names no output
      reader(dir.file("big_p.jpg")),      // 6: another folder
      reader(out + "/there_p.jpg"),       // 7: there at the start
      file("sub", "deep"),                // 8
      reader(out + "/sub/deep.wav"),      // 9 -> 8, a sub-folder to be made
  });
  items[7].setIdentity(FileIdentity{1, 2});
  const std::string_view suffixes[] = {"_p.jpg", ".txt", "_s.jpg", ".wav"};
  Precedence precedence;
  bindReadersOfOutputs(items, out, suffixes, precedence);
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 0}, {2, 0}, {4, 3}, {9, 8}};
  EXPECT_EQ(std::vector(precedence.bonds().begin(), precedence.bonds().end()), expected);
}

// Many items, names repeated across folders and in both cases: each item's
// predecessor is the closest earlier one of its folder and stem, as a plain
// search back finds it.
TEST(SharedNamePredecessors, AgreeWithASearchBackOverManyItems) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < 3000; ++i) {
    std::string stem = i % 2 == 0 ? "DCP_" : "dcp_";
    stem.append(std::to_string(i * 7 % 1000));
    std::string folder;
    if (i % 3 != 0) folder.append("f").append(std::to_string(i % 5));
    rows.push_back(file(std::move(folder), std::move(stem)));
  }
  const WorkItems items = itemsOf(rows);
  const std::vector<std::size_t> predecessors = sharedNamePredecessors(items);
  ASSERT_EQ(predecessors.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::size_t expected = kNoPredecessor;
    for (std::size_t j = i; j-- > 0;) {
      if (folded(items[j].subFolder()) == folded(items[i].subFolder()) && folded(items[j].stem()) == folded(items[i].stem())) {
        expected = j;
        break;
      }
    }
    ASSERT_EQ(predecessors[i], expected) << i;
  }
}

// An item's names are free when its folder holds nothing as the run begins
// (or is a sub-folder not there yet) and no earlier item shares them.
TEST(OutputsUnclaimed, FreeInAnEmptyOrMissingFolderUnlessAnEarlierItemSharesTheNames) {
  fixtures::TempDir out;
  std::filesystem::create_directory(out.path() / "empty");
  std::filesystem::create_directory(out.path() / "full");
  out.writeFile("full/old.txt", {});
  std::filesystem::create_directory(out.path() / "onlyFolders");
  std::filesystem::create_directory(out.path() / "onlyFolders" / "sub");
  const WorkItems items = itemsOf({
      file("empty", "a"),        // 0: free
      file("full", "a"),         // 1: the folder holds a file
      file("missing", "a"),      // 2: made by the run
      file("onlyFolders", "a"),  // 3: a folder is an entry too
      file("empty", "A"),        // 4: item 0's names
      Row{WorkItem::Kind::folderWithoutRecursion, "d", "empty"},  // 5: writes nothing
      file("", "b"),             // 6: the -o folder, which holds the sub-folders
  });
  const std::vector<bool> expected = {true, false, true, false, false, false, false};
  EXPECT_EQ(outputsUnclaimed(items, out.utf8(), sharedNamePredecessors(items)), expected);

  // An empty -o folder: its own files are free as well.
  fixtures::TempDir bare;
  EXPECT_EQ(outputsUnclaimed(itemsOf({file("", "b")}), bare.utf8(), std::vector<std::size_t>{kNoPredecessor}),
            std::vector<bool>{true});
}

TEST(OutputFolderGroups, OneGroupPerSubFolderAndOneForEachFolderItem) {
  const WorkItems items = itemsOf({
      file("", "a"), file("100", "a"), file("100", "b"), file("", "c"),
      Row{WorkItem::Kind::folderWithoutRecursion, "d", ""}, file("101", "a"), file("100", "c"),
  });
  EXPECT_EQ(outputFolderGroups(items), (std::vector<std::size_t>{0, 1, 1, 0, 4, 5, 1}));
}

TEST(EffectiveJobs, ZeroTakesTheOnlineProcessorsAndNoMoreThanTheItems) {
  const auto online = platform::onlineProcessors();
  EXPECT_EQ(effectiveJobs(0, 100000), static_cast<unsigned>(online));
  EXPECT_EQ(effectiveJobs(8, 3), 3u);
  EXPECT_EQ(effectiveJobs(8, 0), 1u);
  EXPECT_EQ(effectiveJobs(1, 10), 1u);
  EXPECT_EQ(effectiveJobs(0, 1), 1u);
}

}  // namespace
}  // namespace lumquist
