/*
 * Checks that gallery cards outlive a trip through text: formatGalleryRecord writes a header line
 * and then one JSON line per card, and parseGalleryRecord must rebuild equal cards from it. The
 * reader's tolerance is tested with hand-written lines, some damaged, some holding members it has
 * no use for. A header it does not accept empties the whole result, while a bad card line costs
 * just that card. The header is also read and written on its own, through parseGalleryHeader and
 * appendGalleryHeader.
 */
#include "driver/gallery/gallery_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumquist {
namespace {

// Sets every field that expectSameCard compares except failure, so that a member lost by the
// writer or the reader shows up as a difference.
GalleryPhoto fullCard() {
  GalleryPhoto p;
  p.inputName = "a\"b\\c\x01\xFF\xC3\xA9.jpg";  // a quote, a backslash, a control, a stray byte, é
  p.stem = "a\"b\\c\x01\xFF\xC3\xA9";
  p.inputPath = "/in/" + p.inputName;
  p.captured = "1999-01-27T12:13:14";
  p.outputs = {"x_p.jpg", "x_s.jpg", "x_t.png", "x.txt", "x.wav"};
  p.hasRecord = true;
  p.date = "99/01/27";
  p.time = "12:13:14";
  p.vendor = "<script>\n";
  p.model = "DC-4200";
  p.settings = {{"Aperture", "imageInfo.fNumber", "f/5.6"}, {"Shutter speed", "imageInfo.shutterSpeed", "1/125 s"}};
  p.note = "a note";
  return p;
}

void expectSameCard(const GalleryPhoto& a, const GalleryPhoto& b) {
  EXPECT_EQ(a.inputName, b.inputName);
  EXPECT_EQ(a.stem, b.stem);
  EXPECT_EQ(a.inputPath, b.inputPath);
  EXPECT_EQ(a.captured, b.captured);
  EXPECT_EQ(a.failure, b.failure);
  EXPECT_EQ(a.outputs.primaryImage, b.outputs.primaryImage);
  EXPECT_EQ(a.outputs.screenNail, b.outputs.screenNail);
  EXPECT_EQ(a.outputs.thumbnailPng, b.outputs.thumbnailPng);
  EXPECT_EQ(a.outputs.report, b.outputs.report);
  EXPECT_EQ(a.outputs.sound, b.outputs.sound);
  EXPECT_EQ(a.hasRecord, b.hasRecord);
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.vendor, b.vendor);
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.note, b.note);
  // Has to be fatal: with fewer settings in b, the loop would index past its end. It leaves this
  // helper, not the calling test.
  ASSERT_EQ(a.settings.size(), b.settings.size());
  for (std::size_t i = 0; i < a.settings.size(); ++i) {
    EXPECT_EQ(a.settings[i].label, b.settings[i].label);
    // The settings array in the text pairs labels with values and holds no source, so the reader
    // has to supply the source itself.
    EXPECT_EQ(a.settings[i].source, b.settings[i].source);
    EXPECT_EQ(a.settings[i].value, b.settings[i].value);
  }
}

TEST(GalleryRecord, GivesBackEveryCardAsItWasWritten) {
  GalleryPhoto failed;
  failed.inputName = "bad.jpg";
  failed.stem = "bad";
  failed.failure = "No App Markers found in the JPEG image.";
  const std::vector<GalleryPhoto> cards{fullCard(), failed};
  // The totals are handed in, not counted: the header says 12 photos although two cards follow.
  // The folder's name, "ignored", does not appear in it.
  const std::string text = formatGalleryRecord(cards, {"ignored", 12, "1998-01-01T00:00:00", "1999-01-27T12:13:14"});
  // One line per card behind the header; the bytes of a name kept as they are.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "{\"lumquistGallery\":1,\"photos\":12,\"first\":\"1998-01-01T00:00:00\",\"last\":\"1999-01-27T12:13:14\"}");
  EXPECT_NE(text.find("\"name\":\"a\\\"b\\\\c\\u0001\xFF\xC3\xA9.jpg\""), std::string::npos);
  EXPECT_NE(text.find("\"vendor\":\"<script>\\u000a\""), std::string::npos);
  EXPECT_NE(text.find("\"settings\":[\"Aperture\",\"f/5.6\",\"Shutter speed\",\"1/125 s\"]"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(formatGalleryRecord({}, {}), "{\"lumquistGallery\":1,\"photos\":0}\n");

  const std::vector<GalleryPhoto> back = parseGalleryRecord(text);
  ASSERT_EQ(back.size(), 2u);
  expectSameCard(back[0], cards[0]);
  expectSameCard(back[1], cards[1]);
}

TEST(GalleryRecord, PassesOverLinesThatAreNoCardAndMembersItDoesNotKnow) {
  const std::string good = "{\"name\":\"a.jpg\",\"stem\":\"a\",\"report\":\"a.txt\"}";
  // Of these lines a.jpg and g.jpg are kept. The others are dropped one by one, without ending the
  // read, so g.jpg is still reached behind seven bad lines and an empty one.
  const std::string text = "{\"lumquistGallery\":1}\n" + good +
                           "\n"
                           "\n"
                           "not json\n"
                           "{\"name\":\"b.jpg\",\"stem\":\"b\"\n"                   // cut short
                           "{\"name\":\"c.jpg\",\"stem\":\"c\",\"report\":7}\n"     // a number for a name
                           "{\"name\":\"d.jpg\"}\n"                                 // no stem, no failure
                           "{\"name\":\"e.jpg\",\"stem\":\"e\"} trailing\n"
                           "{\"name\":\"f\\q.jpg\",\"stem\":\"f\"}\n"               // no such escape
                           "{\"name\":\"g\\ud83d\\ude00.jpg\",\"stem\":\"g\",\"later\":[1,\"x\",null,[true]],\"record\":false}\n"
                           "{\"name\":\"h.jpg\",\"stem\":\"h\",\"settings\":[\"Aperture\"]}\n"  // half a setting
                           "\"name\":\"i.jpg\"";
  const std::vector<GalleryPhoto> cards = parseGalleryRecord(text);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].inputName, "a.jpg");
  EXPECT_EQ(cards[0].outputs.report, "a.txt");
  // The escaped pair d83d, de00 joins into one code point: 0x10000 + 0x3D * 0x400 + 0x200 =
  // U+1F600, four bytes in UTF-8.
  EXPECT_EQ(cards[1].inputName, "g\xF0\x9F\x98\x80.jpg");

  // Without its header the text is no record at all.
  EXPECT_TRUE(parseGalleryRecord(good + "\n" + good + "\n").empty());
  EXPECT_TRUE(parseGalleryRecord("").empty());
  EXPECT_TRUE(parseGalleryRecord("{\"lumquistGallery\":2}\n" + good + "\n").empty());
}

TEST(GalleryRecord, ItsHeaderTellsWhatTheFolderAndThoseBelowItHold) {
  GalleryFolder totals;
  ASSERT_TRUE(parseGalleryHeader("{\"lumquistGallery\":1,\"photos\":7,\"first\":\"a\",\"last\":\"b\",\"later\":[]}", totals));
  EXPECT_EQ(totals.photos, 7u);
  EXPECT_EQ(totals.first, "a");
  EXPECT_EQ(totals.last, "b");
  std::string line;
  appendGalleryHeader(line, totals);
  GalleryFolder back;
  ASSERT_TRUE(parseGalleryHeader(line, back));
  EXPECT_EQ(back.photos, 7u);
  // A count must be a whole number that is not negative and fits: the twenty nines exceed even 64
  // bits. Text behind the closing brace, or the 1 given as a string, spoils the header too.
  for (const std::string_view bad : {"", "{}", "{\"photos\":7}", "{\"lumquistGallery\":1,\"photos\":-1}",
                                     "{\"lumquistGallery\":1,\"photos\":1.5}", "{\"lumquistGallery\":1,\"photos\":99999999999999999999}",
                                     "{\"lumquistGallery\":1} x", "{\"lumquistGallery\":\"1\"}"}) {
    EXPECT_FALSE(parseGalleryHeader(bad, totals)) << bad;
  }
}

}  // namespace
}  // namespace lumquist
