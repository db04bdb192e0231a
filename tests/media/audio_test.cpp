#include <lumquist/media/audio.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include <lumquist/image/digita_image.h>

#include "fixtures/digita_file.h"
#include "fixtures/exact_copies.h"
#include "fixtures/exif_builder.h"
#include "fixtures/flashpix.h"
#include "fixtures/jpeg_builder.h"
#include "fixtures/segments.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::ContentsEntry;
using fixtures::Property;
using fixtures::concat;
using fixtures::streamDataSegment;

constexpr std::uint16_t kStreamIndex = 3;
constexpr std::uint16_t kOtherIndex = 1;

// Bytes 0, 1, 2, ... so that every gathered run shows where it came from.
Bytes counting(std::size_t n, std::uint8_t from = 0) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), from);
  return b;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Five entries, so that the image has a sound note; "Audio Stream" is entry 3.
Bytes audioList(std::uint32_t entitySize, const char* streamName = "Audio Stream") {
  const std::vector<ContentsEntry> entries = {
      {"Root", 0, true}, {"Screen Nail", 0}, {"Audio Info", 0}, {streamName, entitySize}, {"Camera Data", 0}};
  return fixtures::contentsListSegment(entries);
}

// A whole file whose marker block is a Digita APP1 segment followed by `segments`.
Bytes fileWith(const std::vector<Bytes>& segments) {
  fixtures::JpegBuilder jpeg;
  jpeg.soi().app1(fixtures::ExifBuilder{}.bytes());
  for (const Bytes& s : segments) jpeg.raw(s);
  jpeg.raw(fixtures::minimalJpegBody());
  return jpeg.bytes();
}

// A segment of marker APP2 with `payload` behind its first 17 bytes, of no particular stream.
Bytes app2WithPayload(std::uint16_t index, const Bytes& payload) { return streamDataSegment(index, 0, payload); }

struct GatherCase {
  const char* name;
  std::vector<Bytes> segments;  // behind the APP1 segment
  ResultCode rc;
  Bytes held;  // the bytes getAudio hands out, also on failure
};

std::vector<GatherCase> gatherCases() {
  const Bytes p600 = counting(600);
  const Bytes p500 = counting(500, 100);
  const Bytes p100 = counting(100, 7);
  const Bytes p60 = counting(60, 50);
  const Bytes p28 = counting(28);

  return {
      // 600 − 28 from the first payload, then 400 of the next 500.
      {"a note cut short in its last segment",
       {audioList(1000), app2WithPayload(kStreamIndex, p600), app2WithPayload(kStreamIndex, p500)}, RESULT_OK,
       concat({slice(p600, 28, 572), slice(p500, 0, 400)})},
      {"the next segment of another stream is gathered all the same",
       {audioList(28 + 72 + 60), app2WithPayload(kStreamIndex, p100), app2WithPayload(kOtherIndex, p60)}, RESULT_OK,
       concat({slice(p100, 28, 72), p60})},
      {"the last segment ends at the block's end with the last byte",
       {audioList(100 + 60), app2WithPayload(kStreamIndex, p100), app2WithPayload(kStreamIndex, p60)}, RESULT_OK,
       concat({slice(p100, 28, 72), p60})},
      // The first chunk is empty, but bytes are still wanted: the note goes on.
      {"a first payload holding just the stream header",
       {audioList(28 + 60), app2WithPayload(kStreamIndex, p28), app2WithPayload(kStreamIndex, p60)}, RESULT_OK, p60},
      {"a sound note of length 0", {audioList(28), app2WithPayload(kStreamIndex, p100)}, RESULT_OK, {}},
      {"the first payload is exactly the stream header", {audioList(28), app2WithPayload(kStreamIndex, p28)},
       RESULT_OK, {}},
      {"the next segment is not APP2",
       {audioList(1000), app2WithPayload(kStreamIndex, p100), fixtures::segment(fixtures::kApp0, p60)},
       ERR_APP_MARKERS_CORRUPT, slice(p100, 28, 72)},
      {"the next segment's length is below 17",
       {audioList(1000), app2WithPayload(kStreamIndex, p100), fixtures::segmentWithLength(fixtures::kApp2, 16, Bytes(14, 0))},
       ERR_APP_MARKERS_CORRUPT, slice(p100, 28, 72)},
      // The run ends with the marker block while one byte is still wanted:
      // the header behind it is not read.
      {"bytes wanted behind the block's end",
       {audioList(100 + 60 + 1), app2WithPayload(kStreamIndex, p100), app2WithPayload(kStreamIndex, p60)},
       ERR_BAD_DATA_FORMAT, concat({slice(p100, 28, 72), p60})},
      {"a first payload too small for the stream header", {audioList(1000), app2WithPayload(kStreamIndex, counting(27))},
       ERR_BAD_DATA_FORMAT, {}},
      {"an entity size below the stream header", {audioList(27), app2WithPayload(kStreamIndex, p100)},
       ERR_BAD_DATA_FORMAT, {}},
      {"an entity size of 0", {audioList(0), app2WithPayload(kStreamIndex, p100)}, ERR_BAD_DATA_FORMAT, {}},
      {"no entry named Audio Stream", {audioList(1000, "Sound"), app2WithPayload(kStreamIndex, p100)},
       ERR_NO_AUDIO_STREAM_ENTRY, {}},
      {"no segment with the entry's index", {audioList(1000), app2WithPayload(kOtherIndex, p100)}, ERR_NO_AUDIO,
       {}},
  };
}

TEST(AudioTest, GathersTheSoundNote) {
  for (const GatherCase& c : gatherCases()) {
    SCOPED_TRACE(c.name);
    DigitaImage image;
    ASSERT_EQ(image.loadFromBytes(fileWith(c.segments), "photo.jpg"), RESULT_OK);
    ASSERT_TRUE(image.hasAudio());

    ByteView audio;
    const ResultCode rc = image.getAudio(audio);
    ASSERT_EQ(rc, c.rc);
    EXPECT_EQ(Bytes(audio.begin(), audio.end()), c.held);

    fixtures::TempDir dir;
    EXPECT_EQ(image.saveAudio(dir.file("photo.wav")), c.rc);
    if (c.rc == RESULT_OK) {
      EXPECT_EQ(dir.readFile("photo.wav"), c.held);
    } else {
      EXPECT_TRUE(dir.listFiles().empty());
    }
  }
}

// The image has a sound note by the contents list's count alone: four
// entries, one of them "Audio Stream" with its segment, make none.
TEST(AudioTest, FourEntriesMakeNoSoundNote) {
  fixtures::TempDir dir;
  DigitaImage image;
  ByteView audio;
  const std::vector<ContentsEntry> four = {
      {"Root", 0, true}, {"Screen Nail", 0}, {"Audio Stream", 100}, {"Camera Data", 0}};
  ASSERT_EQ(image.loadFromBytes(fileWith({fixtures::contentsListSegment(four), app2WithPayload(2, counting(100))}),
                                "four.jpg"),
            RESULT_OK);
  ASSERT_FALSE(image.hasAudio());
  EXPECT_EQ(image.getAudio(audio), ERR_NO_AUDIO);
  EXPECT_EQ(image.saveAudio(dir.file("four.wav")), ERR_NO_AUDIO);
  EXPECT_TRUE(dir.listFiles().empty());
}

TEST(AudioTest, ChunksFollowTheSegments) {
  const Bytes p600 = counting(600);
  const Bytes p500 = counting(500, 100);
  const Bytes block = concat({audioList(1000), app2WithPayload(kStreamIndex, p600), app2WithPayload(kStreamIndex, p500)});
  const std::size_t first = audioList(1000).size();

  AudioCursor cursor;
  ASSERT_EQ(openAudioStream(block, &cursor), RESULT_OK);
  EXPECT_EQ(cursor.segmentOffset, first);
  EXPECT_EQ(cursor.totalSize, 1000u);
  EXPECT_EQ(cursor.remaining, 1000u);

  ByteView chunk;
  ASSERT_EQ(nextAudioChunk(cursor, chunk), RESULT_OK);
  EXPECT_EQ(chunk.data(), block.data() + first + 17 + 28);
  EXPECT_EQ(chunk.size(), 572u);
  EXPECT_EQ(cursor.remaining, 400u);

  ASSERT_EQ(nextAudioChunk(cursor, chunk), RESULT_OK);
  EXPECT_EQ(chunk.size(), 400u);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.end()), slice(p500, 0, 400));
  EXPECT_EQ(cursor.remaining, 0u);
  EXPECT_EQ(cursor.segmentOffset, block.size());

  ASSERT_EQ(nextAudioChunk(cursor, chunk), RESULT_OK);
  EXPECT_TRUE(chunk.empty());

  EXPECT_EQ(openAudioStream(block, nullptr), ERR_NO_AUDIO);
  // An entity size one below the stream header is refused when the stream
  // is opened, not only when its first chunk is read.
  EXPECT_EQ(openAudioStream(concat({audioList(27), app2WithPayload(kStreamIndex, p600)}), &cursor),
            ERR_BAD_DATA_FORMAT);
  EXPECT_EQ(cursor.totalSize, 1000u);
}

// Blocks not read from a file may end inside a segment or its header; no
// chunk reaches beyond the block, and a failed step changes nothing.
TEST(AudioTest, SegmentsCutByTheBlockEndAreBadData) {
  const Bytes whole = concat({audioList(1000), app2WithPayload(kStreamIndex, counting(100)),
                              app2WithPayload(kStreamIndex, counting(100))});
  const std::size_t second = whole.size() - (17 + 100);
  for (const std::size_t keep : {second, second + 2, second + 3, second + 17 + 50, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    const fixtures::ExactCopy block(ByteView(whole).first(keep));
    AudioCursor cursor;
    ASSERT_EQ(openAudioStream(block, &cursor), RESULT_OK);
    ByteView chunk;
    ASSERT_EQ(nextAudioChunk(cursor, chunk), RESULT_OK);
    const AudioCursor before = cursor;
    const ByteView kept = chunk;
    EXPECT_EQ(nextAudioChunk(cursor, chunk), ERR_BAD_DATA_FORMAT);
    EXPECT_EQ(cursor.segmentOffset, before.segmentOffset);
    EXPECT_EQ(cursor.remaining, before.remaining);
    EXPECT_EQ(chunk.data(), kept.data());
  }
}

TEST(AudioTest, ReadsTheAudioInfoValue) {
  const std::vector<ContentsEntry> entries = {{"Root", 0, true}, {"Audio Info", 0}, {"Camera Data", 0}};
  const Bytes list = fixtures::contentsListSegment(entries);
  const auto infoBlock = [&](const std::vector<Property>& props) {
    return concat({list, streamDataSegment(1, 0, fixtures::propertySet(props))});
  };
  Bytes cut = infoBlock({{2, 8000u}});
  cut.resize(cut.size() - 1);  // the value's last byte

  struct Row {
    const char* name;
    Bytes block;
    ResultCode rc;
    std::int32_t value;
  };
  const Row rows[] = {
      {"property 2", infoBlock({{1, 5u}, {2, 11025u}, {3, 7u}}), RESULT_OK, 11025},
      {"the last property 2 counts", infoBlock({{2, 1u}, {2, 22050u}}), RESULT_OK, 22050},
      {"no property 2", infoBlock({{3, 7u}}), RESULT_OK, 0},
      {"value cut by the block's end", cut, ERR_APP_MARKERS_CORRUPT, -1},
      {"no entry named Audio Info",
       concat({fixtures::contentsListSegment(std::vector<ContentsEntry>{{"Root", 0, true}}),
               streamDataSegment(1, 0, fixtures::audioInfoStream(1))}),
       ERR_NO_AUDIO_INFO_ENTRY, -1},
      {"no segment with its index", concat({list, streamDataSegment(2, 0, fixtures::audioInfoStream(1))}),
       ERR_NO_AUDIO_INFO, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::int32_t value = -1;
    EXPECT_EQ(getAudioInfo(fixtures::ExactCopy(r.block), value), r.rc);
    EXPECT_EQ(value, r.value);
  }

  const fixtures::DigitaFile file = fixtures::buildDigitaFile();
  std::int32_t value = 0;
  ASSERT_EQ(getAudioInfo(file.markerBlock, value), RESULT_OK);
  EXPECT_EQ(value, 8000);
}

}  // namespace
}  // namespace lumquist
