// Every prefix of a good marker block, each in its own allocation so that
// AddressSanitizer sees any read past its end: every locator returns a
// defined result, and what it hands out lies inside the prefix.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <lumquist/media/audio.h>
#include <lumquist/media/contents_list.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>

#include "fixtures/digita_file.h"

namespace lumquist {
namespace {

bool inside(ByteView part, ByteView whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// The sound note as getAudio gathers it, from the block alone.
ResultCode gatherAudio(ByteView block, std::size_t& bytes) {
  AudioCursor cursor;
  if (const ResultCode rc = openAudioStream(block, &cursor); rc != RESULT_OK) return rc;
  bytes = 0;
  while (cursor.remaining != 0) {
    ByteView chunk;
    if (const ResultCode rc = nextAudioChunk(cursor, chunk); rc != RESULT_OK) return rc;
    if (!inside(chunk, block)) return ERR_INTERNAL;
    bytes += chunk.size();
  }
  return RESULT_OK;
}

TEST(TruncationTest, EveryPrefixOfAMarkerBlockIsHandledCleanly) {
  for (const Endian order : {Endian::little, Endian::big}) {
    fixtures::DigitaFileRecipe recipe;
    recipe.tiffOrder = order;
    const fixtures::DigitaFile file = fixtures::buildDigitaFile(recipe);
    const std::size_t total = file.markerBlock.size();
    std::size_t okThumbnail = 0;
    std::size_t okScreenNail = 0;
    std::size_t okAudio = 0;
    for (std::size_t n = 0; n <= total; ++n) {
      SCOPED_TRACE(n);
      const auto copy = std::make_unique<std::uint8_t[]>(n + 1);  // n + 1: never a null allocation
      std::copy_n(file.markerBlock.begin(), n, copy.get());
      const ByteView block(copy.get(), n);

      ThumbnailLocation thumbnail;
      if (locateThumbnail(block, thumbnail) == RESULT_OK) {
        ++okThumbnail;
        EXPECT_TRUE(inside(thumbnail.strip, block));
      }
      ScreenNailLocation nail;
      if (locateScreenNail(block, nail) == RESULT_OK) {
        ++okScreenNail;
        EXPECT_TRUE(inside(nail.jpeg, block));
      }
      std::int32_t info = 0;
      (void)getAudioInfo(block, info);
      (void)findContentsEntry(block, "Audio Stream");
      std::size_t audioBytes = 0;
      const ResultCode audio = gatherAudio(block, audioBytes);
      EXPECT_NE(audio, ERR_INTERNAL);
      if (audio == RESULT_OK) {
        ++okAudio;
        EXPECT_EQ(audioBytes, file.expectedAudio.size());
      }
    }
    // Each succeeds from the prefix that holds all it needs on to the whole block.
    EXPECT_EQ(okThumbnail, total - (file.app1Offset - 2 + file.app1.size()) + 1);
    EXPECT_GT(okScreenNail, 0u);
    EXPECT_EQ(okAudio, 1u);  // the sound note's segments end the block
  }
}

}  // namespace
}  // namespace lumquist
