// The image-info record of a loaded image: got, and saved in each form.

#include <gtest/gtest.h>

#include <string>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

#include "fixtures/digita_file.h"
#include "fixtures/temp_dir.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::TempDir;

std::string asText(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<no file>";
}

ImageInfo recordOf(const fixtures::DigitaFile& file) {
  return decodeImageInfo(std::span<const std::uint8_t, 1021>(file.record.data(), 1021));
}

TEST(SaveImageInfo, WritesTheReportInTheChosenForm) {
  const fixtures::DigitaFile file = fixtures::buildDigitaFile();
  DigitaImage image;
  ASSERT_EQ(image.loadFromBytes(file.bytes, "photo.jpg"), RESULT_OK);
  TempDir dir;
  // An existing, longer file is replaced entirely.
  dir.writeFile("photo.txt", Bytes(10000, 'x'));

  ASSERT_EQ(image.saveImageInfo(dir.file("photo.txt"), 0), RESULT_OK);
  EXPECT_EQ(asText(dir.readFile("photo.txt")), formatImageInfo(recordOf(file), ReportForm::text));
  ASSERT_EQ(image.saveImageInfo(dir.file("photo.properties"), 1), RESULT_OK);
  EXPECT_EQ(asText(dir.readFile("photo.properties")), formatImageInfo(recordOf(file), ReportForm::properties));
  ASSERT_EQ(image.saveImageInfo(dir.file("other.txt"), 2), RESULT_OK);
  EXPECT_EQ(asText(dir.readFile("other.txt")), formatImageInfo(recordOf(file), ReportForm::text));

  for (const ReportForm form : {ReportForm::text, ReportForm::properties, ReportForm::json}) {
    SCOPED_TRACE(static_cast<int>(form));
    ASSERT_EQ(image.saveImageInfo(dir.file("form"), form), RESULT_OK);
    EXPECT_EQ(asText(dir.readFile("form")), formatImageInfo(recordOf(file), form));
  }
}

TEST(SaveImageInfo, CreatesNoFileWithoutARecord) {
  TempDir dir;
  DigitaImage empty;
  EXPECT_EQ(empty.saveImageInfo(dir.file("a.txt"), 0), ERR_NOT_LOADED);

  // The Digita check of load takes the first MakerNote entry; a second one
  // with another count is the one getImageInfo takes, and it does not match.
  fixtures::DigitaFileRecipe duplicate;
  duplicate.adjustExif = [](fixtures::ExifBuilder& b) {
    const std::uint32_t offset = fixtures::ExifBuilder(b).exifEntry({}).layout().makerNoteOffset;
    b.exifEntry({0x927C, fixtures::kTiffUndefined, 1022, offset});
  };
  // A MakerNote whose size field matches its count but is too short for the record.
  fixtures::DigitaFileRecipe shortNote;
  shortNote.makerNote = fixtures::RecordBuilder().set("imageInfoSize", 1000).bytes();
  shortNote.makerNote.resize(1000);

  for (const auto* recipe : {&duplicate, &shortNote}) {
    DigitaImage image;
    ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile(*recipe).bytes, "photo.jpg"), RESULT_OK);
    dir.writeFile("kept.txt", fixtures::bytesOf("old contents"));
    EXPECT_EQ(image.saveImageInfo(dir.file("kept.txt"), 0), ERR_BAD_DATA_FORMAT);
    EXPECT_EQ(asText(dir.readFile("kept.txt")), "old contents");
    EXPECT_EQ(image.saveImageInfo(dir.file("b.properties"), 1), ERR_BAD_DATA_FORMAT);
  }
  EXPECT_EQ(dir.listFiles(), std::vector<std::string>{"kept.txt"});
}

TEST(GetImageInfo, OfALoadedImageOnly) {
  DigitaImage image;
  ImageInfo out;
  out.serialNumber = 0xFEEDFACE;  // shows `out` untouched
  EXPECT_EQ(image.getImageInfo(out), ERR_NOT_LOADED);
  EXPECT_EQ(out.serialNumber, 0xFEEDFACEu);

  fixtures::DigitaFileRecipe recipe;
  recipe.tiffOrder = Endian::big;
  const fixtures::DigitaFile file = fixtures::buildDigitaFile(recipe);
  ASSERT_EQ(image.loadFromBytes(file.bytes, "photo.jpg"), RESULT_OK);
  ASSERT_EQ(image.getImageInfo(out), RESULT_OK);
  EXPECT_EQ(out, recordOf(file));

  ASSERT_EQ(image.clear(), RESULT_OK);
  EXPECT_EQ(image.getImageInfo(out), ERR_NOT_LOADED);
}

TEST(SaveImageInfo, WritesTheJsonForm) {
  TempDir dir;
  DigitaImage image;
  EXPECT_EQ(image.saveImageInfo(dir.file("never.json"), ReportForm::json), ERR_NOT_LOADED);
  EXPECT_TRUE(dir.listFiles().empty());

  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile().bytes, "photo.jpg"), RESULT_OK);
  ImageInfo info;
  ASSERT_EQ(image.getImageInfo(info), RESULT_OK);
  dir.writeFile("photo.json", Bytes(20000, 'x'));  // replaced entirely
  ASSERT_EQ(image.saveImageInfo(dir.file("photo.json"), ReportForm::json), RESULT_OK);
  const std::string expected = formatImageInfo(info, ReportForm::json);
  EXPECT_EQ(dir.readFile("photo.json"), Bytes(expected.begin(), expected.end()));
  EXPECT_EQ(image.saveImageInfo(dir.file("photo.json"), ReportForm::json, CreateMode::exclusive), RESULT_OUTPUT_EXISTS);
}

}  // namespace
}  // namespace lumquist
