// What the three media outputs have in common, one table row each: a
// loaded image gets the fixture's bytes (with the size where the output has
// one) and saves exactly them; an image without the output, or with nothing
// loaded, gets nothing and leaves no file.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <lumquist/image/digita_image.h>

#include "fixtures/digita_file.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::DigitaFile;
using fixtures::DigitaFileRecipe;

struct Output {
  const char* file;  // the name it is saved under
  // Fills the view and, where the output has a size, height and width.
  ResultCode (*get)(DigitaImage&, ByteView&, std::int32_t& height, std::int32_t& width);
  ResultCode (*save)(DigitaImage&, const std::string& path);
  Bytes DigitaFile::*expected;
  bool sized;
};

const Output kScreenNail{
    "photo_s.jpg",
    [](DigitaImage& i, ByteView& v, std::int32_t& h, std::int32_t& w) { return i.getScreenNail(v, h, w); },
    [](DigitaImage& i, const std::string& path) { return i.saveScreenNail(path); }, &DigitaFile::expectedScreenNail,
    true};
const Output kThumbnail{
    "photo_t.rgb",
    [](DigitaImage& i, ByteView& v, std::int32_t& h, std::int32_t& w) { return i.getThumbnail(v, h, w); },
    [](DigitaImage& i, const std::string& path) { return i.saveThumbnail(path); }, &DigitaFile::expectedThumbnail,
    true};
const Output kSoundNote{"photo.wav", [](DigitaImage& i, ByteView& v, std::int32_t&, std::int32_t&) { return i.getAudio(v); },
                        [](DigitaImage& i, const std::string& path) { return i.saveAudio(path); },
                        &DigitaFile::expectedAudio, false};

template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct GetSaveCase {
  const char* name;
  const Output* output;
  std::function<void(DigitaFileRecipe&)> recipe;
  std::int32_t height = 0;  // expected when the output is sized
  std::int32_t width = 0;
};

void PrintTo(const GetSaveCase& c, std::ostream* os) { *os << c.name; }

class GetAndSave : public testing::TestWithParam<GetSaveCase> {};

TEST_P(GetAndSave, GivesAndWritesTheFixturesBytes) {
  const GetSaveCase& c = GetParam();
  DigitaFileRecipe recipe;
  c.recipe(recipe);
  const DigitaFile file = fixtures::buildDigitaFile(recipe);
  const Bytes& expected = file.*(c.output->expected);
  DigitaImage image;
  ASSERT_EQ(image.loadFromBytes(file.bytes, "photo.jpg"), RESULT_OK);

  ByteView got;
  std::int32_t height = -1;
  std::int32_t width = -1;
  ASSERT_EQ(c.output->get(image, got, height, width), RESULT_OK);
  EXPECT_EQ(fixtures::bytesOf(got), expected);
  if (c.output->sized) {
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(width, c.width);
  }
  // A second call gives the same bytes (the sound note is gathered afresh, not twice).
  ByteView again;
  ASSERT_EQ(c.output->get(image, again, height, width), RESULT_OK);
  EXPECT_EQ(fixtures::bytesOf(again), expected);

  fixtures::TempDir dir;
  ASSERT_EQ(c.output->save(image, dir.file(c.output->file)), RESULT_OK);
  EXPECT_EQ(dir.readFile(c.output->file), expected);
}

INSTANTIATE_TEST_SUITE_P(
    MediaOutputs, GetAndSave,
    testing::Values(
        GetSaveCase{"ScreenNail", &kScreenNail,
                    [](DigitaFileRecipe& r) {
                      r.screenNailWidth = 640;
                      r.screenNailHeight = 480;
                    },
                    480, 640},
        GetSaveCase{"ThumbnailII", &kThumbnail,
                    [](DigitaFileRecipe& r) {
                      r.thumbnailWidth = 5;
                      r.thumbnailHeight = 2;
                      r.thumbnailStrip = fixtures::rgbPattern(5, 2);
                    },
                    2, 5},
        GetSaveCase{"ThumbnailMM", &kThumbnail,
                    [](DigitaFileRecipe& r) {
                      r.tiffOrder = Endian::big;
                      r.thumbnailWidth = 5;
                      r.thumbnailHeight = 2;
                      r.thumbnailStrip = fixtures::rgbPattern(5, 2);
                    },
                    2, 5},
        GetSaveCase{"SoundNoteIn200ByteSegments", &kSoundNote,
                    [](DigitaFileRecipe& r) { r.audioPayloadPerSegment = 200; }},
        // Every segment holds no more than the 28-byte header's worth.
        GetSaveCase{"SoundNoteIn28ByteSegments", &kSoundNote,
                    [](DigitaFileRecipe& r) { r.audioPayloadPerSegment = 28; }}),
    caseName<GetSaveCase>);

struct MissingCase {
  const char* name;
  const Output* output;
  std::function<void(DigitaFileRecipe&)> without;  // a file that lacks the output
  ResultCode code;                                 // what saving it gives then
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class Missing : public testing::TestWithParam<MissingCase> {};

TEST_P(Missing, GivesNothingAndLeavesNoFile) {
  const MissingCase& c = GetParam();
  fixtures::TempDir dir;
  DigitaImage image;
  ByteView got;
  std::int32_t height = -1;
  std::int32_t width = -1;
  EXPECT_EQ(c.output->get(image, got, height, width), ERR_NOT_LOADED);
  EXPECT_EQ(height, -1);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(c.output->save(image, dir.file("never")), ERR_NOT_LOADED);

  DigitaFileRecipe recipe;
  c.without(recipe);
  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile(recipe).bytes, "bare.jpg"), RESULT_OK);
  EXPECT_EQ(c.output->save(image, dir.file(c.output->file)), c.code);
  EXPECT_TRUE(dir.listFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    MediaOutputs, Missing,
    testing::Values(
        MissingCase{"ScreenNailWithoutAContentsList", &kScreenNail,
                    [](DigitaFileRecipe& r) { r.withContentsList = false; }, ERR_NO_SCREEN_NAIL_ENTRY},
        // IFD0's next-IFD offset is 0.
        MissingCase{"ThumbnailWithoutIfd1", &kThumbnail, [](DigitaFileRecipe& r) { r.withThumbnail = false; },
                    ERR_APP_MARKERS_CORRUPT},
        // A contents list of two entries: no sound note.
        MissingCase{"SoundNoteWithoutItsEntries", &kSoundNote, [](DigitaFileRecipe& r) { r.withAudio = false; },
                    ERR_NO_AUDIO}),
    caseName<MissingCase>);

}  // namespace
}  // namespace lumquist
