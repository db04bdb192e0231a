#include "driver/plan/work_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumquist {
namespace {

// Items over many blocks, names of every size (empty, short, longer than a
// name block's quarter), in walked folders and as arguments: each reads
// back as added, after the store was moved too.
TEST(WorkItems, EveryItemReadsBackAsAddedAfterAMove) {
  struct Expected {
    std::string path, subFolder, stem;
    std::optional<FileIdentity> identity;
  };
  std::vector<Expected> expected;
  WorkItems items;
  const WorkFolder* folder = nullptr;
  for (std::size_t i = 0; i < 5000; ++i) {
    if (i % 700 == 0) {
      const std::string sub = "f" + std::to_string(i);
      folder = &items.addFolder("DIR/" + sub + "/", sub);
    }
    std::string name = "DCP_" + std::to_string(i) + ".JPG";
    if (i % 997 == 0) name = std::string(9000 + i, 'x') + ".jpg";
    if (i % 1500 == 1) name = ".jpg";
    const std::optional<FileIdentity> identity =
        i % 3 == 0 ? std::nullopt : std::optional<FileIdentity>(FileIdentity{i, i * 7});
    if (i % 11 == 0) {
      // An argument between walked files.
      const std::string path = "arg/" + name;
      items.add(WorkItem::Kind::file, path, "", 0, identity);
      expected.push_back({path, "", name.substr(0, name.rfind('.')), identity});
    } else {
      items.add(*folder, WorkItem::Kind::file, name, 0, identity);
      expected.push_back({folder->path + name, folder->subFolder, name.substr(0, name.rfind('.')), identity});
    }
  }
  const WorkItems moved = std::move(items);
  ASSERT_EQ(moved.size(), expected.size());
  std::size_t at = 0;
  for (const WorkItem& item : moved) {
    SCOPED_TRACE(at);
    EXPECT_EQ(item.kind(), WorkItem::Kind::file);
    EXPECT_EQ(item.path(), expected[at].path);
    EXPECT_EQ(item.subFolder(), expected[at].subFolder);
    EXPECT_EQ(item.stem(), expected[at].stem);
    EXPECT_EQ(item.identity(), expected[at].identity);
    ++at;
  }
  EXPECT_EQ(at, expected.size());
}

TEST(WorkItems, FolderItemsKeepTheirErrorAndHaveNoStem) {
  WorkItems items;
  items.add(WorkItem::Kind::unreadableFolder, "DCIM/100.x", "100.x", 13);
  items.add(WorkItem::Kind::folderWithoutRecursion, "photos.jpg", "");
  items.add(WorkItem::Kind::file, "a/photo.tar.jpg", "");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].path(), "DCIM/100.x");
  EXPECT_EQ(items[0].subFolder(), "100.x");
  EXPECT_EQ(items[0].error(), 13);
  EXPECT_EQ(items[0].stem(), "");
  EXPECT_EQ(items[1].stem(), "");
  EXPECT_EQ(items[2].stem(), "photo.tar");
  EXPECT_FALSE(items[2].identity());
}

}  // namespace
}  // namespace lumquist
