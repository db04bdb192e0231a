// Every reader over every prefix of a good marker block, each prefix in a
// heap block of exactly its size so that AddressSanitizer sees any read one
// byte past its end: every reader returns a defined result, what it hands
// out lies inside the prefix, and once a prefix holds what it needs it gives
// what it gives for the whole block.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <lumquist/media/audio.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>

#include "fixtures/block_readers.h"
#include "fixtures/digita_file.h"
#include "fixtures/exact_copies.h"

namespace lumquist {
namespace {

using fixtures::Bytes;

std::size_t indexOf(std::string_view name) {
  const auto readers = fixtures::blockReaders();
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].name == name) return i;
  }
  ADD_FAILURE() << "no reader " << name;
  return 0;
}

TEST(TruncationTest, EveryReaderOnEveryPrefixOfAMarkerBlock) {
  const auto readers = fixtures::blockReaders();
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    fixtures::DigitaFileRecipe recipe;
    recipe.tiffOrder = order;
    const fixtures::DigitaFile file = fixtures::buildDigitaFile(recipe);
    const std::size_t total = file.markerBlock.size();

    std::vector<fixtures::ReaderOutcome> whole;
    for (const auto& reader : readers) whole.push_back(reader.read(file.markerBlock));
    // The first prefix on which each reader succeeded.
    std::vector<std::size_t> from(readers.size(), total + 1);
    fixtures::forEachExactPrefix(file.markerBlock, [&](ByteView block) {
      for (std::size_t i = 0; i < readers.size(); ++i) {
        const fixtures::ReaderOutcome got = readers[i].read(block);
        EXPECT_TRUE(fixtures::viewsInside(got, block)) << readers[i].name << " on " << block.size() << " bytes";
        if (!got.ok) {
          EXPECT_GT(from[i], block.size()) << readers[i].name << " failed on " << block.size()
                                           << " bytes after a shorter prefix";
          continue;
        }
        if (from[i] > total) from[i] = block.size();
        EXPECT_EQ(got.values, whole[i].values) << readers[i].name << " on " << block.size() << " bytes";
      }
    });
    for (std::size_t i = 0; i < readers.size(); ++i) EXPECT_LE(from[i], total) << readers[i].name;

    // What the whole block gives, and from which prefix on.
    ThumbnailLocation thumbnail;
    ASSERT_EQ(locateThumbnail(file.markerBlock, thumbnail), RESULT_OK);
    EXPECT_EQ(fixtures::bytesOf(thumbnail.strip), file.expectedThumbnail);
    ScreenNailLocation nail;
    ASSERT_EQ(locateScreenNail(file.markerBlock, nail), RESULT_OK);
    EXPECT_EQ(fixtures::bytesOf(nail.jpeg), file.expectedScreenNail);
    std::vector<ByteView> chunks;
    ASSERT_EQ(collectAudioChunks(file.markerBlock, chunks), RESULT_OK);
    Bytes audio;
    for (const ByteView chunk : chunks) audio.insert(audio.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(audio, file.expectedAudio);
    // The thumbnail from the prefix that holds the APP1 segment whole; the
    // sound note only from the whole block, whose end its segments are.
    EXPECT_EQ(from[indexOf("locateThumbnail")], file.app1Offset - 2 + file.app1.size());
    EXPECT_EQ(from[indexOf("collectAudioChunks")], total);
  }
}

}  // namespace
}  // namespace lumquist
