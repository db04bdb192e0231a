#include <lumquist/container/output_file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::filler;
using fixtures::operator+;

const Bytes kData = {0x00, 0x0A, 0x0D, 0x1A, 0xFF, 0x0A};  // no line-end translation

TEST(WriteOutputFile, CreatesOrReplacesTheFile) {
  fixtures::TempDir dir;
  for (const CreateMode mode : {CreateMode::replace, CreateMode::exclusive}) {
    const std::string path = dir.file(mode == CreateMode::replace ? "r.bin" : "x.bin");
    ASSERT_EQ(writeOutputFile(path, ByteView(kData), mode), RESULT_OK);
    EXPECT_EQ(fixtures::readFile(path), kData);
  }
  const std::string path = dir.file("r.bin");
  fixtures::writeFile(path, filler(100));
  ASSERT_EQ(writeOutputFile(path, ByteView(kData).first(2), CreateMode::replace), RESULT_OK);
  EXPECT_EQ(fixtures::readFile(path), Bytes(kData.begin(), kData.begin() + 2));  // truncated, not overlaid
  ASSERT_EQ(writeOutputFile(path, ByteView(), CreateMode::replace), RESULT_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// More pieces than one writev takes, empty ones among them, and pieces of
// sizes from 1 to 13 bytes: the file is them one behind the other.
TEST(WriteOutputFile, PiecesArriveInOrder) {
  const Bytes all = filler(3000 * 7);
  std::vector<ByteView> pieces;
  for (std::size_t at = 0, i = 0; at < all.size(); ++i) {
    const std::size_t n = std::min<std::size_t>(i % 5 == 0 ? 0 : (i * 7) % 13 + 1, all.size() - at);
    pieces.push_back(ByteView(all).subspan(at, n));
    at += n;
  }
  ASSERT_GT(pieces.size(), 1024u);
  fixtures::TempDir dir;
  ASSERT_EQ(writeOutputFile(dir.file("pieces.bin"), pieces, CreateMode::exclusive), RESULT_OK);
  EXPECT_EQ(dir.readFile("pieces.bin"), all);
}

TEST(WriteOutputFile, ExclusiveModeTouchesNothingThatExists) {
  fixtures::TempDir dir;
  const std::string existing = dir.file("old.bin");
  fixtures::writeFile(existing, filler(3));
  EXPECT_EQ(writeOutputFile(existing, ByteView(kData), CreateMode::exclusive), RESULT_OUTPUT_EXISTS);
  EXPECT_EQ(fixtures::readFile(existing), filler(3));
}

TEST(WriteOutputFile, CannotOpen) {
  fixtures::TempDir dir;
  for (const CreateMode mode : {CreateMode::replace, CreateMode::exclusive}) {
    EXPECT_EQ(writeOutputFile(dir.file("missing/out.bin"), ByteView(kData), mode), ERR_CANT_OPEN);
  }
  // A directory at the path: replace cannot open it; exclusive finds it there.
  EXPECT_EQ(writeOutputFile(dir.path().string(), ByteView(kData), CreateMode::replace), ERR_CANT_OPEN);
  EXPECT_EQ(writeOutputFile(dir.path().string(), ByteView(kData), CreateMode::exclusive), RESULT_OUTPUT_EXISTS);
  EXPECT_TRUE(dir.listFiles().empty());
}

}  // namespace
}  // namespace lumquist
