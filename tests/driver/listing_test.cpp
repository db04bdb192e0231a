/*
 * Pins down the exact lines the listing functions write for a picture file, in the tab-separated
 * text form and in the JSON form. Most tests build a camera file in memory, load it into a
 * DigitaImage, gather a ListingFacts from it and append that to one string per form. Others fill
 * the facts by hand, or pass a failure message instead, to check the formatting without a file.
 * Field names, their order and the marks for an absent value are compared literally, so a change
 * to any of them must be made here too.
 */
#include "driver/reports/listing.h"

#include <gtest/gtest.h>

#include <string>

#include <lumquist/image/digita_image.h>

#include "driver/reports/result_messages.h"
#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/image_info_record.h"

namespace lumquist {
namespace {

namespace fx = lumquist::fixtures;

// Lengths in the expected lines come from the built fixture through this, so a change to the
// fixture's data does not break them.
std::string n(std::size_t value) { return std::to_string(value); }

struct Listed {
  std::string text;
  std::string json;
};

// Uses EXPECT, not ASSERT, because the ASSERT macros need a function returning void. After a
// failed load the call therefore goes on, and the caller's comparison of the lines is likely to
// fail as well. The image lives only within this call, so callers may pass the bytes of a
// temporary.
Listed listFile(const fx::Bytes& file, std::string_view path) {
  DigitaImage image;
  EXPECT_EQ(image.loadFromBytes(file, path), RESULT_OK);
  ListingFacts facts;
  EXPECT_EQ(gatherListing(image, facts), RESULT_OK);
  Listed listed;
  appendListing(listed.text, ListingForm::text, path, facts);
  appendListing(listed.json, ListingForm::jsonLines, path, facts);
  return listed;
}

TEST(Listing, AFileWithEveryPart) {
  const fx::DigitaFile built = fx::buildDigitaFile();
  const Listed listed = listFile(built.bytes, "DCIM/100DIGIT/DCP_0001.JPG");
  // The text form joins width and height in one field, 8x8, where the JSON has two numbers. A
  // missing value is "-" here and null there: this file has the record's date and time but no
  // capture time.
  EXPECT_EQ(listed.text, "DCIM/100DIGIT/DCP_0001.JPG\tprimaryBytes=" + n(built.expectedPrimary.size()) +
                             "\tscreenNail=8x8\tscreenNailBytes=" + n(built.expectedScreenNail.size()) +
                             "\tthumbnail=4x3\tthumbnailColourModel=RGB\tthumbnailBytes=" +
                             n(built.expectedThumbnail.size()) + "\tsoundBytes=" + n(built.expectedAudio.size()) +
                             "\taudioInfo=8000\tvendor=Acme Imaging\tmodel=Acme DC-4200 Zoom"
                             "\tdate=99/04/12\ttime=14:30:05\tcaptured=-\n");
  EXPECT_EQ(listed.json, "{\"file\":\"DCIM/100DIGIT/DCP_0001.JPG\",\"error\":null,\"primaryBytes\":" +
                             n(built.expectedPrimary.size()) +
                             ",\"primaryEndsWithEoi\":true,\"screenNailWidth\":8,\"screenNailHeight\":8,"
                             "\"screenNailBytes\":" + n(built.expectedScreenNail.size()) +
                             ",\"thumbnailWidth\":4,\"thumbnailHeight\":3,\"thumbnailColourModel\":\"RGB\","
                             "\"thumbnailBytes\":" + n(built.expectedThumbnail.size()) +
                             ",\"soundBytes\":" + n(built.expectedAudio.size()) +
                             ",\"audioInfo\":8000,\"vendor\":\"Acme Imaging\",\"model\":\"Acme DC-4200 Zoom\","
                             "\"date\":\"99/04/12\",\"time\":\"14:30:05\",\"captured\":null}\n");
}

// The shape of a real camera file: the record's date month first, as the
// camera wrote it, beside the EXIF's capture time. DateTime alone is no
// capture time, nor is a clock never set.
TEST(Listing, TheCaptureTimeBesideTheRecordsOwnDate) {
  struct Case {
    const char* name;
    std::optional<std::string> original;
    // Both ends include the line's last character, so they also prove that nothing follows the
    // capture time.
    const char* text;  // the line's end from date= on
    const char* json;
  };
  const Case cases[] = {
      {"camera file", "1999:01:27 12:13:14", "\tdate=01/27/99\ttime=12:13:14\tcaptured=1999-01-27T12:13:14\n",
       "\"date\":\"01/27/99\",\"time\":\"12:13:14\",\"captured\":\"1999-01-27T12:13:14\"}\n"},
      {"no DateTimeOriginal", std::nullopt, "\tdate=01/27/99\ttime=12:13:14\tcaptured=-\n",
       "\"date\":\"01/27/99\",\"time\":\"12:13:14\",\"captured\":null}\n"},
      {"clock never set", "0000:00:00 00:00:00", "\tdate=01/27/99\ttime=12:13:14\tcaptured=-\n",
       "\"date\":\"01/27/99\",\"time\":\"12:13:14\",\"captured\":null}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::DigitaFileRecipe recipe;
    // The hex digits are read in pairs as they stand: 0x00012799 is listed as 01/27/99 and
    // 0x00121314 as 12:13:14.
    recipe.makerNote = fx::RecordBuilder::realistic().set("date", 0x00012799).set("time", 0x00121314).bytes();
    // The fourth value stays the same in all cases, so the second case shows that it does not
    // stand in for a missing original time.
    fx::CameraTags tags{"Acme Imaging", "Acme DC-4200 Zoom", 1, "1999:01:27 12:13:14", c.original};
    // Holds a reference to tags, which must therefore live until the file is built below.
    recipe.adjustExif = [&tags](fx::ExifBuilder& exif) { exif.cameraTags(tags); };
    const Listed listed = listFile(fx::buildDigitaFile(recipe).bytes, "p.jpg");
    EXPECT_TRUE(listed.text.ends_with(c.text)) << listed.text;
    EXPECT_TRUE(listed.json.ends_with(c.json)) << listed.json;
  }
}

// A recovered file: no screen nail, no sound, no thumbnail, and the primary
// image cut short before its FF D9.
TEST(Listing, AbsentPartsAndATruncatedPrimaryImage) {
  fx::DigitaFileRecipe recipe;
  recipe.withScreenNail = false;
  recipe.withAudio = false;
  recipe.withThumbnail = false;
  // The unsigned subtraction needs a body of at least two bytes.
  recipe.primaryBody.resize(recipe.primaryBody.size() - 2);
  const fx::DigitaFile built = fx::buildDigitaFile(recipe);
  const Listed listed = listFile(built.bytes, "x.jpg");
  // The warning is an extra last field, absent from the line of a complete file. The JSON has no
  // such field and tells the same by primaryEndsWithEoi being false.
  EXPECT_EQ(listed.text, "x.jpg\tprimaryBytes=" + n(built.expectedPrimary.size()) +
                             "\tscreenNail=-\tscreenNailBytes=-\tthumbnail=-\tthumbnailColourModel=-"
                             "\tthumbnailBytes=-\tsoundBytes=-\taudioInfo=-\tvendor=Acme Imaging"
                             "\tmodel=Acme DC-4200 Zoom\tdate=99/04/12\ttime=14:30:05\tcaptured=-"
                             "\twarning=primary image does not end with the end-of-image marker FF D9\n");
  EXPECT_EQ(listed.json, "{\"file\":\"x.jpg\",\"error\":null,\"primaryBytes\":" + n(built.expectedPrimary.size()) +
                             ",\"primaryEndsWithEoi\":false,\"screenNailWidth\":null,\"screenNailHeight\":null,"
                             "\"screenNailBytes\":null,\"thumbnailWidth\":null,\"thumbnailHeight\":null,"
                             "\"thumbnailColourModel\":null,\"thumbnailBytes\":null,\"soundBytes\":null,"
                             "\"audioInfo\":null,\"vendor\":\"Acme Imaging\",\"model\":\"Acme DC-4200 Zoom\","
                             "\"date\":\"99/04/12\",\"time\":\"14:30:05\",\"captured\":null}\n");
}

// A TAB or a line end in a name must not split the line or add a field;
// bytes that are not UTF-8 pass through the text form and become U+FFFD in JSON.
TEST(Listing, ControlBytesAndInvalidUtf8InThePathAndTheRecord) {
  fx::DigitaFileRecipe recipe;
  recipe.makerNote = fx::RecordBuilder::realistic().setText("vendorName", "Ac\tme\n\xFF").bytes();
  const Listed listed = listFile(fx::buildDigitaFile(recipe).bytes, "a\tb\n\xFE.jpg");
  // Each control byte becomes one question mark, so the first TAB in the line is still the one
  // that ends the name.
  EXPECT_TRUE(listed.text.starts_with("a?b?\xFE.jpg\tprimaryBytes=")) << listed.text;
  EXPECT_NE(listed.text.find("\tvendor=Ac?me?\xFF\tmodel="), std::string::npos) << listed.text;
  // EF BF BD is U+FFFD in UTF-8: the single byte FE gives a single replacement character, while
  // TAB and line end become JSON escapes.
  EXPECT_TRUE(listed.json.starts_with("{\"file\":\"a\\tb\\n\xEF\xBF\xBD.jpg\",")) << listed.json;
  EXPECT_NE(listed.json.find("\"vendor\":\"Ac\\tme\\n\xEF\xBF\xBD\","), std::string::npos) << listed.json;
  // One line each.
  EXPECT_EQ(listed.text.find('\n'), listed.text.size() - 1);
  EXPECT_EQ(listed.json.find('\n'), listed.json.size() - 1);
}

TEST(Listing, ThumbnailColourModels) {
  struct Case {
    std::optional<std::uint16_t> photometric;
    const char* text;
    const char* json;
  };
  // A value without a name, here 3, is listed as its decimal digits, and still as a string in the
  // JSON, so the field does not change type. With no value at all the thumbnail's size and length
  // are listed all the same.
  for (const Case& c : {Case{6, "YCbCr", "\"YCbCr\""}, Case{2, "RGB", "\"RGB\""}, Case{3, "3", "\"3\""},
                        Case{std::nullopt, "-", "null"}}) {
    SCOPED_TRACE(c.text);
    ListingFacts facts;
    facts.thumbnail = ListedPicture{80, 60, 14400};
    facts.thumbnailPhotometric = c.photometric;
    std::string text;
    std::string json;
    appendListing(text, ListingForm::text, "p", facts);
    appendListing(json, ListingForm::jsonLines, "p", facts);
    EXPECT_NE(text.find("\tthumbnail=80x60\tthumbnailColourModel=" + std::string(c.text) + "\tthumbnailBytes=14400\t"),
              std::string::npos)
        << text;
    EXPECT_NE(json.find(",\"thumbnailColourModel\":" + std::string(c.json) + ",\"thumbnailBytes\":14400,"),
              std::string::npos)
        << json;
  }
}

TEST(Listing, GatheredFromAYCbCrThumbnail) {
  fx::DigitaFileRecipe recipe;
  // Reads recipe by reference when the file is built, so the thumbnail keeps its size and data and
  // differs only in the last argument, 6. This takes the colour model through loading and
  // gathering, which the hand-filled facts above pass by.
  recipe.adjustExif = [&](fx::ExifBuilder& exif) {
    exif.thumbnail(recipe.thumbnailWidth, recipe.thumbnailHeight, recipe.thumbnailStrip, 6);
  };
  EXPECT_NE(listFile(fx::buildDigitaFile(recipe).bytes, "p").text.find("\tthumbnailColourModel=YCbCr\t"),
            std::string::npos);
}

TEST(Listing, AFileThatCannotBeListed) {
  std::string text;
  std::string json;
  appendListingFailure(text, ListingForm::text, "bad\t.jpg", resultMessage(ERR_CANT_STAT));
  appendListingFailure(json, ListingForm::jsonLines, "bad\t.jpg", resultMessage(ERR_CANT_STAT));
  // The message's own trailing blank is kept.
  EXPECT_EQ(text, "bad?.jpg\terror=Can't stat the file. \n");
  // The JSON line of a failure keeps the keys of a successful one, so a reader finds the same
  // fields in both. Here primaryEndsWithEoi is null, not false, since nothing was learned about
  // the image. The text line has only the name and the error.
  EXPECT_EQ(json,
            "{\"file\":\"bad\\t.jpg\",\"error\":\"Can't stat the file. \",\"primaryBytes\":null,"
            "\"primaryEndsWithEoi\":null,\"screenNailWidth\":null,\"screenNailHeight\":null,\"screenNailBytes\":null,"
            "\"thumbnailWidth\":null,\"thumbnailHeight\":null,\"thumbnailColourModel\":null,\"thumbnailBytes\":null,"
            "\"soundBytes\":null,\"audioInfo\":null,\"vendor\":null,\"model\":null,\"date\":null,\"time\":null,\"captured\":null}\n");
}

TEST(Listing, NothingLoadedGivesNoFacts) {
  const DigitaImage image;
  ListingFacts facts;
  // A value that gathering would have to overwrite: finding it unchanged shows that a failed call
  // leaves the caller's facts alone.
  facts.primaryBytes = 7;
  EXPECT_EQ(gatherListing(image, facts), ERR_NOT_LOADED);
  EXPECT_EQ(facts.primaryBytes, 7u);
  // The same check for the two output arguments, with starting values that a reset to zero or
  // false would change.
  std::uint64_t length = 3;
  bool ends = true;
  EXPECT_EQ(primaryImageFacts(image, length, ends), ERR_NOT_LOADED);
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(ends);
}

}  // namespace
}  // namespace lumquist
