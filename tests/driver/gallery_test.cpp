/*
 * Pins down the gallery's HTML and the helpers it is built from, by comparing exact strings. The
 * first tests take the helpers one at a time: escaping, link encoding, the wording of settings and
 * times, page names and the marker of a gallery page. The later ones fill a GalleryPage in memory,
 * render it and search the HTML, cutting out single cards and large views with cardOf and viewOf.
 * Because they match markup literally, a change to the page's tags, classes or attribute order has
 * to be made here as well.
 */
#include "driver/gallery/gallery.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <utility>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>

#include "fixtures/digita_file.h"
#include "fixtures/exif_builder.h"
#include "fixtures/image_info_record.h"

namespace lumquist {
namespace {

using fixtures::RecordBuilder;

// U+FFFD, the replacement character, in UTF-8.
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string fffd(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append(kFffd);
  return s;
}

// One row for the text helpers below. The expected text is an owning string because some rows
// build it by joining literals with fffd(), which a view could not keep alive.
struct EscapeCase {
  std::string_view name;
  std::string_view in;
  std::string out;
};

TEST(AppendHtmlEscaped, EscapesMarkupAndReplacesWhatIsNotText) {
  // How many replacements a bad sequence gets depends on where it breaks. E2 82 is a sound
  // beginning, so the two bytes share one. After E0 the byte 80 is not allowed, so E0 is replaced
  // alone, and 80 and AF, which cannot begin a sequence, get one each: three. C2 85 is well formed
  // but encodes a control, so its two bytes become one. The split literals keep a following b from
  // being read as another hex digit.
  const EscapeCase kCases[] = {
      {"script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"attribute breakout", "x\" onerror='alert(1)'", "x&quot; onerror=&#39;alert(1)&#39;"},
      {"ampersand", "Tom & Jerry &amp;", "Tom &amp; Jerry &amp;amp;"},
      {"valid UTF-8 kept", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xC2\xA0", "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xC2\xA0"},
      {"lone byte", "a\xFF" "b", "a" + fffd(1) + "b"},
      {"lone continuation", "\x80", fffd(1)},
      {"truncated at the end", "a\xC3", "a" + fffd(1)},
      // One replacement for the bytes that could still have begun a sequence;
      // the byte that broke it is read again.
      {"truncated three-byte sequence", "\xE2\x82x", fffd(1) + "x"},
      {"truncated four-byte sequence", "\xF0\x9F\x98<", fffd(1) + "&lt;"},
      {"overlong slash", "\xC0\xAF", fffd(2)},
      {"overlong three-byte", "\xE0\x80\xAF", fffd(3)},
      {"surrogate", "\xED\xA0\x80", fffd(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
      {"C0 and DEL replaced, TAB LF CR kept", "a\x01" "b\tc\nd\re\x7F", "a" + fffd(1) + "b\tc\nd\re" + fffd(1)},
      {"C1 control", "x\xC2\x85y", "x" + fffd(1) + "y"},
      {"empty", "", ""},
  };
  for (const EscapeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts with text in place to show that the function appends and neither clears nor escapes
    // again what is already there.
    std::string out = "kept:";
    appendHtmlEscaped(out, c.in);
    EXPECT_EQ(out, "kept:" + c.out);
  }
}

TEST(AppendUriPathSegment, EncodesWhatWouldBreakALink) {
  // The result is a single path segment, so a slash is encoded like the other separators, and a
  // percent sign becomes %25 so that it is not decoded as an escape. The ampersand stays: in a
  // page it is the HTML escaping, applied afterwards, that turns it into &amp;. Bytes that are not
  // UTF-8 are encoded one by one, which lets the link still name the file.
  const EscapeCase kCases[] = {
      {"plain", "DCP_0001_s.jpg", "DCP_0001_s.jpg"},
      {"hash percent space", "a&b #1 100%_s.jpg", "a&b%20%231%20100%25_s.jpg"},
      {"query and slash", "a/b?c", "a%2Fb%3Fc"},
      {"colon would read as a scheme", "javascript:alert(1)", "javascript%3Aalert(1)"},
      {"quotes and markup", "\"<x>'", "%22%3Cx%3E'"},
      {"other gen-delims and unsafe", "[]\\^`{|}", "%5B%5D%5C%5E%60%7B%7C%7D"},
      {"kept sub-delims", "-._~!$&'()*+,;=@", "-._~!$&'()*+,;=@"},
      {"UTF-8 bytes", "caf\xC3\xA9", "caf%C3%A9"},
      {"invalid UTF-8 and controls", "\xFF\x01\x7F", "%FF%01%7F"},
  };
  for (const EscapeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    appendUriPathSegment(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

ImageInfo recordOf(const RecordBuilder& builder) {
  const fixtures::Bytes bytes = builder.bytes();
  // The span has a fixed size and does not check it, so the builder must deliver at least
  // kImageInfoRecordSize bytes. They have to stay in a local variable until decoding is done.
  return decodeImageInfo(std::span<const std::uint8_t, kImageInfoRecordSize>(bytes.data(), kImageInfoRecordSize));
}

TEST(DescribeRecord, TakesDateTimeCameraAndSettingsAsPeopleWriteThem) {
  const ImageInfo info = recordOf(RecordBuilder::realistic()
                                      .set("imageWidth", 1024)
                                      .set("imageHeight", 768)
                                      .set("whiteBalanceMode", 26)
                                      .set("date", 0xAB990412));  // bits 31-24 are not shown
  GalleryPhoto photo;
  describeRecord(info, photo);
  EXPECT_TRUE(photo.hasRecord);
  // The hex digits of the date are its decimal digits: 0x990412 within 0xAB990412 reads as
  // 99/04/12.
  EXPECT_EQ(photo.date, "99/04/12");
  EXPECT_EQ(photo.time, "14:30:05");
  EXPECT_EQ(photo.vendor, "Acme Imaging");
  EXPECT_EQ(photo.model, "Acme DC-4200 Zoom");

  struct Expected {
    std::string_view label, source, value;
  };
  // The report prints 0.008, 5.60, 3.80, 2.50, -0.50, 1, 2 and 1a.
  const Expected kExpected[] = {
      {"Shutter speed", "imageInfo.shutterSpeed", "1/125 s"},
      {"Aperture", "imageInfo.fNumber", "f/5.6"},
      {"Focal length", "imageInfo.zoomPosition", "3.8 mm"},
      {"Focus distance", "imageInfo.focusDistance", "2.5 m"},
      {"Exposure comp.", "imageInfo.exposureComp", "-0.5 EV"},
      {"Exposure mode", "imageInfo.exposureMode", "code 1"},
      {"Strobe mode", "imageInfo.strobeMode", "code 2"},
      {"White balance", "imageInfo.whiteBalanceMode", "code 0x1a"},
      {"Image size", "imageInfo.imageWidth, imageInfo.imageHeight", "1024 \xC3\x97 768"},
  };
  ASSERT_EQ(photo.settings.size(), std::size(kExpected));
  // Compares by position, so the order of the settings is part of what is fixed here; the next
  // test picks settings by these same indexes.
  for (std::size_t i = 0; i < photo.settings.size(); ++i) {
    SCOPED_TRACE(kExpected[i].label);
    EXPECT_EQ(photo.settings[i].label, kExpected[i].label);
    EXPECT_EQ(photo.settings[i].source, kExpected[i].source);
    EXPECT_EQ(photo.settings[i].value, kExpected[i].value);
  }
}

TEST(DescribeRecord, WritesShutterSpeedsApertureAndDistancesAsPhotographersDo) {
  struct Case {
    std::string_view field;
    std::uint32_t value;
    // Position in photo.settings, in the order the test above lays down: 0 is the shutter speed, 1
    // the aperture, 6 the strobe mode.
    std::size_t setting;
    std::string_view shown;
  };
  // Shutter speeds are in thousandths of a second: below one second they become a rounded
  // fraction, 1000 / 17 = 58.8 giving 1/59, and from there on decimals. The other measures are in
  // hundredths, shown with at most one decimal and no trailing zero: 1100 is f/11 and 12345 is
  // 123.45, rounded to 123.5. The exposure compensation is signed, so 0x80000000 is -2147483648
  // and shows as -21474836.5, while zero carries no sign. The strobe mode is unsigned, so
  // 4000000000 does not turn negative.
  const Case kCases[] = {
      {"shutterSpeed", 2, 0, "1/500 s"},   {"shutterSpeed", 33, 0, "1/30 s"},  {"shutterSpeed", 17, 0, "1/59 s"},
      {"shutterSpeed", 1000, 0, "1 s"},    {"shutterSpeed", 1500, 0, "1.5 s"}, {"shutterSpeed", 0, 0, "0 s"},
      {"shutterSpeed", 0xFFFFFFFF, 0, "4294967.3 s"},
      {"fNumber", 280, 1, "f/2.8"},        {"fNumber", 1100, 1, "f/11"},       {"fNumber", 0, 1, "f/0"},
      {"zoomPosition", 720, 2, "7.2 mm"},  {"focusDistance", 12345, 3, "123.5 m"},
      {"exposureComp", 150, 4, "+1.5 EV"}, {"exposureComp", 0, 4, "0 EV"},
      {"exposureComp", 0x80000000, 4, "-21474836.5 EV"},
      {"strobeMode", 4000000000, 6, "code 4000000000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.field) + "=" + std::to_string(c.value));
    GalleryPhoto photo;
    // Starts from a fresh realistic record each time, so that one changed field is the sole
    // difference between the cases.
    describeRecord(recordOf(RecordBuilder::realistic().set(c.field, c.value)), photo);
    // Stops before the index below could run past the settings.
    ASSERT_GT(photo.settings.size(), c.setting);
    EXPECT_EQ(photo.settings[c.setting].value, c.shown);
  }
}

// The day loses its leading zero, so 01 becomes 1, while the time of day is copied as it stands.
TEST(ReadableTime, WritesTheDayMonthAndYearAsPeopleRead) {
  EXPECT_EQ(readableTime("1999-01-27T12:13:14"), "27 Jan 1999, 12:13:14");
  EXPECT_EQ(readableTime("2003-12-01T00:00:00"), "1 Dec 2003, 00:00:00");
  // Not a time isoDateTime writes: shown as it is.
  EXPECT_EQ(readableTime("1999-13-27T12:13:14"), "1999-13-27T12:13:14");
  // Comes back unescaped, so whoever puts the result on a page has to escape it.
  EXPECT_EQ(readableTime("<b>"), "<b>");
  EXPECT_EQ(readableTime(""), "");
}

TEST(LinkToInput, IsRelativeFromThePagesFolderOrAFileUri) {
  // Each input packs two arguments, the page's folder and the input's path, with a newline between
  // them. The link climbs to the deepest folder both share: from /a/out/100DIGIT to /b/x.jpg that
  // is the root, three steps up. Where no relative path exists, because the drives or shares
  // differ or the folder is unknown, it becomes a file URI, in which the drive's colon is kept and
  // a share's server takes the host's place.
  const EscapeCase kCases[] = {
      {"beside", "/a/out\n/a/out/x.jpg", "x.jpg"},
      {"a sibling folder", "/a/out\n/a/card/DCIM/x.jpg", "../card/DCIM/x.jpg"},
      {"from a deeper folder", "/a/out/100DIGIT\n/b/x.jpg", "../../../b/x.jpg"},
      {"names encoded", "/out\n/in/a #1 100%.jpg", "../in/a%20%231%20100%25.jpg"},
      {"no folder known", "\n/in/x.jpg", "file:///in/x.jpg"},
      {"Windows, one drive", "C:\\out\nC:\\in\\x.jpg", "../in/x.jpg"},
      {"Windows, another drive", "C:\\out\nD:\\in\\a b.jpg", "file:///D:/in/a%20b.jpg"},
      {"Windows, another share", "C:\\out\n\\\\srv\\share\\x.jpg", "file://srv/share/x.jpg"},
  };
  for (const EscapeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // For the row without a known folder the newline comes first, so cut is 0 and the folder is
    // empty.
    const std::size_t cut = c.in.find('\n');
    EXPECT_EQ(linkToInput(c.in.substr(0, cut), c.in.substr(cut + 1)), c.out);
  }
}

TEST(GalleryPageNames, NumberThePagesAndKnowOnlyTheirOwn) {
  EXPECT_EQ(galleryPageName(1), "index.html");
  EXPECT_EQ(galleryPageName(2), "index-2.html");
  EXPECT_EQ(galleryPageName(12), "index-12.html");
  // Zero stands for a name that is no gallery page. Each page has exactly one name, so
  // index-1.html is refused because page 1 is index.html, and index-02.html because of its leading
  // zero. The match is also strict about case and about anything between the digits and .html.
  const std::pair<std::string_view, std::size_t> kNames[] = {
      {"index.html", 1},     {"index-2.html", 2}, {"index-12.html", 12}, {"index-1.html", 0}, {"index-0.html", 0},
      {"index-02.html", 0},  {"index-.html", 0},  {"index-2x.html", 0},  {"Index-2.html", 0}, {"index-2.htm", 0},
      {"index-9999999999.html", 0},
  };
  for (const auto& [name, number] : kNames) EXPECT_EQ(galleryPageNumber(name), number) << name;
  // A folder without photos still gets its page. Beyond that the count is rounded up: a full page
  // needs no second one, and one photo more does.
  EXPECT_EQ(galleryPageCount(0), 1u);
  EXPECT_EQ(galleryPageCount(kGalleryPageSize), 1u);
  EXPECT_EQ(galleryPageCount(kGalleryPageSize + 1), 2u);
  EXPECT_EQ(galleryPageCount(10 * kGalleryPageSize), 10u);
}

// What is checked is the renderer's own output, so the marker it writes and the test for it cannot
// drift apart.
TEST(IsGalleryPage, KnowsAPageByItsMarkerNearItsStart) {
  GalleryPage page;
  EXPECT_TRUE(isGalleryPage(renderGalleryPage(page)));
  EXPECT_FALSE(isGalleryPage("<!DOCTYPE html>\n<title>my photos</title>\n"));
  EXPECT_FALSE(isGalleryPage(""));
  // The marker deep in a page of someone else's, quoting ours, is not ours.
  EXPECT_FALSE(isGalleryPage("<!DOCTYPE html>\n" + std::string(2000, ' ') + std::string(kGalleryMarker)));
  // Here the marker is near the start, but the text does not open the way a rendered page does, so
  // the marker alone is not enough.
  EXPECT_FALSE(isGalleryPage("<p>" + std::string(kGalleryMarker)));
}

// Text that fills its field leaves no room for a terminating zero, so the length has to come from
// the field's width and not from a search for the end.
TEST(DescribeRecord, TakesAFullWidthVendorWithoutReadingPastIt) {
  const std::string full(32, 'V');
  const ImageInfo info = recordOf(RecordBuilder::realistic().setText("vendorName", full));
  GalleryPhoto photo;
  describeRecord(info, photo);
  EXPECT_EQ(photo.vendor, full);
  EXPECT_EQ(photo.model, "Acme DC-4200 Zoom");
}

TEST(GalleryPhoto, FillsALoadedImageAndAFailure) {
  DigitaImage image;
  fixtures::DigitaFileRecipe recipe;
  // Adds the Exif time the picture was taken. It differs from the date in the image-info record on
  // purpose, so that the checks below can tell which source fills which field.
  recipe.adjustExif = [](fixtures::ExifBuilder& x) {
    x.exifField(fixtures::asciiField(kTagDateTimeOriginal, "1999:01:27 12:13:14"));
  };
  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile(recipe).bytes, "in/DCP_0001.JPG"), RESULT_OK);
  GalleryOutputs outputs;
  outputs.screenNail = "DCP_0001_s.jpg";
  const GalleryPhoto photo = galleryPhoto(image, "DCP_0001.JPG", outputs);
  EXPECT_EQ(photo.inputName, "DCP_0001.JPG");
  EXPECT_EQ(photo.stem, "DCP_0001");
  EXPECT_EQ(photo.outputs.screenNail, "DCP_0001_s.jpg");
  EXPECT_TRUE(photo.failure.empty());
  EXPECT_TRUE(photo.hasRecord);
  // The camera's own date comes from the record, whereas captured comes from Exif and is rewritten
  // in ISO form.
  EXPECT_EQ(photo.date, "99/04/12");
  EXPECT_EQ(photo.captured, "1999-01-27T12:13:14");
  // Loads a file without the Exif time into the same object; an empty captured shows that nothing
  // stays behind from the first image.
  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile().bytes, "in/DCP_0002.JPG"), RESULT_OK);
  EXPECT_EQ(galleryPhoto(image, "DCP_0002.JPG", outputs).captured, "");

  // A failure needs no loaded image: the name gives the stem and the result code gives the reason
  // shown on the card.
  const GalleryPhoto failed = galleryFailure("broken.jpg", ERR_NOT_DIGITA_IMAGE);
  EXPECT_EQ(failed.inputName, "broken.jpg");
  EXPECT_EQ(failed.stem, "broken");
  EXPECT_EQ(failed.failure, "The image is not a Digita Image");
}

// ---- The page -------------------------------------------------------------------

GalleryPhoto photoNamed(std::string_view inputName, bool withSound, const RecordBuilder& record = RecordBuilder::realistic()) {
  // Fills in names alone; no file has to exist, since rendering works from the strings. The
  // thumbnail and inputPath stay empty, so a card made from this has no link to an original unless
  // the test sets one.
  GalleryPhoto p;
  p.inputName = inputName;
  // A name without a dot keeps its full length, because substr takes npos as the rest of the
  // string.
  p.stem = inputName.substr(0, inputName.rfind('.'));
  p.outputs.primaryImage = p.stem + "_p.jpg";
  p.outputs.screenNail = p.stem + "_s.jpg";
  p.outputs.report = p.stem + ".txt";
  if (withSound) p.outputs.sound = p.stem + ".wav";
  describeRecord(recordOf(record), p);
  return p;
}

std::size_t occurrences(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  // Moves on by one character, so overlapping matches would be counted as well.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The card of `inputName` (its escaped form) up to the card's end.
std::string cardOf(const std::string& html, std::string_view escapedName) {
  // Looks for the heading, because the name also occurs in alt texts and captions.
  const std::size_t name = html.find(std::string(">") + std::string(escapedName) + "</h2>");
  if (name == std::string::npos) return {};
  // The class is left without its closing quote so that the card of a failed file, whose class is
  // "card failed", is found too.
  const std::size_t begin = html.rfind("<li class=\"card", name);
  const std::size_t end = html.find("</li>", name);
  // A card that is not there yields an empty string, in which no search succeeds. A check that
  // something is absent therefore means little unless another check finds something in the same
  // card.
  return html.substr(begin, end - begin);
}

// Every URL in src= and href=: relative, one segment, "../" steps or a
// fragment of the page's own, and nothing a browser would fetch from elsewhere.
void expectOnlyRelativeLinks(const std::string& html) {
  const std::regex url(R"re((?:src|href)="([^"]*)")re");
  // Matches jumps to a card or a large view, on this page or another page of the same folder, such
  // as #c1 or index-2.html#v501.
  const std::regex fragment(R"re(^(index(-[0-9]+)?\.html)?#[cv][0-9]+$)re");
  std::size_t count = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), url); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    SCOPED_TRACE(target);
    ++count;
    EXPECT_FALSE(target.empty());
    // These are let through early because the rule further down forbids the # they contain.
    if (std::regex_match(target, fragment)) continue;
    // A colon could make the start of the link a scheme. This also turns away file URIs, so pages
    // checked here need inputs that can be reached by a relative path.
    EXPECT_EQ(target.find(':'), std::string::npos);
    // Rules out paths from the root and links of the form //host.
    EXPECT_NE(target.front(), '/');
    EXPECT_EQ(target.find_first_of(" #?\"<>\\"), std::string::npos);
    for (std::size_t at = target.find('%'); at != std::string::npos; at = target.find('%', at + 1)) {
      // Each percent sign must begin a full escape of two hex digits. The casts matter because
      // isxdigit is undefined for negative values, which a plain char may hold.
      EXPECT_TRUE(at + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[at + 1])) &&
                  std::isxdigit(static_cast<unsigned char>(target[at + 2])));
    }
  }
  // Without this, a change of markup that the pattern no longer matches would pass with nothing
  // checked.
  EXPECT_GT(count, 0u);
}

// The large view of photo `ordinal` up to its end.
std::string viewOf(const std::string& html, std::size_t ordinal) {
  // The closing quote after the number keeps v1 from matching v10. The view is cut at the first
  // closing div, so it must not contain a div of its own.
  const std::size_t begin = html.find("<div class=\"view\" id=\"v" + std::to_string(ordinal) + "\"");
  if (begin == std::string::npos) return {};
  return html.substr(begin, html.find("</div>", begin) - begin);
}

GalleryPhoto takenAt(GalleryPhoto p, std::string captured) {
  p.captured = std::move(captured);
  return p;
}

// Adds five files out of order, sorts them and follows them through the page. Cards are numbered
// by position, with the failed file taking number 4, whereas the large views count just the four
// photos that have a picture. The two numberings differ from there on, which the checks on the
// last view rely on.
TEST(RenderGalleryPage, ShowsEachPhotoAsACardInCaptureTimeOrder) {
  GalleryPage page;
  page.trail = {"out"};
  page.folderPath = "/archive/out";
  page.photos.push_back(galleryFailure("DCP_0003.JPG", ERR_NO_APP_MARKERS));
  page.photos.push_back(photoNamed("DCP_0004.JPG", false));  // no capture time: after those with one, by name
  page.photos.push_back(takenAt(photoNamed("DCP_0002.JPG", false), "1999-04-12T14:30:05"));
  page.photos.push_back(takenAt(photoNamed("DCP_0001.JPG", true), "1999-04-12T14:30:05"));  // equal: by name
  page.photos.push_back(takenAt(photoNamed("DCP_0009.JPG", false), "1998-12-31T23:59:59"));
  page.photos.back().inputPath = "/archive/card/DCP_0009.JPG";
  // Has to come before rendering, since the ids and links checked below follow from the sorted
  // order.
  sortGalleryPhotos(page.photos);
  const std::string html = renderGalleryPage(page);

  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(html.ends_with("</body>\n</html>\n"));
  EXPECT_NE(html.find("<title>out</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>out</h1>"), std::string::npos);
  // The failed file is counted apart and not among the photos: five cards, four photos.
  EXPECT_NE(html.find("<p class=\"summary\">4 photos, 1 with a sound note &middot; 1 file could not be taken apart</p>"),
            std::string::npos);
  EXPECT_EQ(html.find("class=\"trail\""), std::string::npos);
  EXPECT_EQ(html.find("class=\"pager\""), std::string::npos);

  // The one from 1998 leads, the two with equal times follow by name, and those without a time
  // come last, the failed file among them, also by name.
  const std::string_view kOrder[] = {"DCP_0009.JPG", "DCP_0001.JPG", "DCP_0002.JPG", "DCP_0003.JPG", "DCP_0004.JPG"};
  std::size_t last = 0;
  for (std::size_t i = 0; i < std::size(kOrder); ++i) {
    SCOPED_TRACE(kOrder[i]);
    const std::size_t at = html.find(std::string(">") + std::string(kOrder[i]) + "</h2>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last);
    last = at;
    // Card ids count from 1, so the loop's index is one less.
    EXPECT_NE(cardOf(html, kOrder[i]).find("id=\"c" + std::to_string(i + 1) + "\""), std::string::npos);
  }
  EXPECT_EQ(occurrences(html, "<li class=\"card"), 5u);

  const std::string withSound = cardOf(html, "DCP_0001.JPG");
  EXPECT_NE(withSound.find("<a class=\"frame\" href=\"#v2\" title=\"Open large\"><img src=\"DCP_0001_s.jpg\" "
                           "alt=\"Screen nail of DCP_0001.JPG\""),
            std::string::npos);
  // The card shows both times, the one from captured first and the camera's own strings after it,
  // with the machine-readable form in the datetime attribute.
  EXPECT_NE(withSound.find("<p class=\"when\"><time datetime=\"1999-04-12T14:30:05\">12 Apr 1999, 14:30:05</time>"
                           "<span class=\"time\" title=\"The camera&#39;s own date and time\">camera 99/04/12 14:30:05</span></p>"),
            std::string::npos);
  EXPECT_NE(withSound.find("<p class=\"camera\">Acme Imaging &middot; Acme DC-4200 Zoom</p>"), std::string::npos);
  EXPECT_NE(withSound.find("<dt title=\"imageInfo.fNumber\">Aperture</dt><dd>f/5.6</dd>"), std::string::npos);
  EXPECT_NE(withSound.find("<dt title=\"imageInfo.shutterSpeed\">Shutter speed</dt><dd>1/125 s</dd>"), std::string::npos);
  EXPECT_NE(withSound.find("<dt title=\"imageInfo.strobeMode\">Strobe mode</dt><dd>code 2</dd>"), std::string::npos);
  EXPECT_NE(withSound.find("<audio controls preload=\"metadata\" src=\"DCP_0001.wav\">"), std::string::npos);
  EXPECT_NE(withSound.find("<p class=\"links\"><a href=\"DCP_0001_p.jpg\">Full image</a>"
                           "<a href=\"DCP_0001.txt\">Full report</a></p>"),
            std::string::npos);
  // From /archive/out one step up reaches /archive, where card lies. This is the one photo that
  // was given an inputPath.
  EXPECT_NE(cardOf(html, "DCP_0009.JPG").find("<a href=\"../card/DCP_0009.JPG\">Original</a>"), std::string::npos);
  // No capture time: the camera's own strings alone.
  EXPECT_NE(cardOf(html, "DCP_0004.JPG").find("<p class=\"when\"><span class=\"time\""), std::string::npos);

  const std::string silent = cardOf(html, "DCP_0002.JPG");
  EXPECT_EQ(silent.find("<audio"), std::string::npos);
  EXPECT_EQ(occurrences(html, "<audio"), 1u);

  const std::string failed = cardOf(html, "DCP_0003.JPG");
  EXPECT_TRUE(failed.starts_with("<li class=\"card failed\" id=\"c4\">"));
  EXPECT_NE(failed.find("<p class=\"reason\">No App Markers found in the JPEG image.</p>"), std::string::npos);
  EXPECT_EQ(failed.find("<img"), std::string::npos);
  EXPECT_EQ(failed.find("href="), std::string::npos);

  // A large view for each photo with a picture, stepping through them in
  // the cards' order; the failed file has none.
  EXPECT_EQ(occurrences(html, "<div class=\"view\""), 4u);
  // The failed file keeps its number without having a view, so v4 is missing and v3 links straight
  // to v5.
  EXPECT_EQ(viewOf(html, 4), "");
  const std::string first = viewOf(html, 1);
  EXPECT_NE(first.find("<a class=\"shut\" href=\"#c1\""), std::string::npos);
  EXPECT_NE(first.find("<img src=\"DCP_0009_p.jpg\" alt=\"DCP_0009.JPG\" loading=\"lazy\""), std::string::npos);
  // The caption counts pictures, not cards, which is why the view with the id v5 is headed 4 of 4
  // below.
  EXPECT_NE(first.find("<figcaption>DCP_0009.JPG &middot; 31 Dec 1998, 23:59:59 &middot; 1 of 4</figcaption>"),
            std::string::npos);
  EXPECT_EQ(first.find("class=\"step prev\""), std::string::npos);
  EXPECT_NE(first.find("<a class=\"step next\" href=\"#v2\""), std::string::npos);
  EXPECT_NE(viewOf(html, 2).find("<a class=\"step prev\" href=\"#v1\""), std::string::npos);
  // Past the failed file, from the third photo to the fourth and back.
  EXPECT_NE(viewOf(html, 3).find("<a class=\"step next\" href=\"#v5\""), std::string::npos);
  const std::string fifth = viewOf(html, 5);
  EXPECT_NE(fifth.find("<figcaption>DCP_0004.JPG &middot; 4 of 4</figcaption>"), std::string::npos);
  EXPECT_NE(fifth.find("<a class=\"step prev\" href=\"#v3\""), std::string::npos);
  EXPECT_EQ(fifth.find("class=\"step next\""), std::string::npos);

  // Opening, closing and stepping are plain links to fragments, so the page has no need of a
  // script.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  expectOnlyRelativeLinks(html);
}

TEST(RenderGalleryPage, SplitsAFolderIntoPagesThatStepFromOneToTheNext) {
  GalleryPage page;
  page.trail = {"out", "100DIGIT"};
  page.folders = {{"sub", 3, "", ""}};
  // Two full pages and one photo over, which is 1001 with 500 to a page. The photo at index i
  // becomes card i + 1, so P0500 is card 501 and opens the second page.
  for (std::size_t i = 0; i < 2 * kGalleryPageSize + 1; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%04zu.JPG", i);
    page.photos.push_back(photoNamed(name, false));
  }
  const std::string one = renderGalleryPage(page, 1);
  const std::string two = renderGalleryPage(page, 2);
  const std::string three = renderGalleryPage(page, 3);

  EXPECT_NE(one.find("<title>out/100DIGIT &middot; page 1 of 3</title>"), std::string::npos);
  EXPECT_NE(one.find("<nav class=\"pager\" aria-label=\"Pages\"><span>Page 1 of 3</span>"
                     "<a href=\"index-2.html\" rel=\"next\">Next page &#8250;</a></nav>"),
            std::string::npos);
  EXPECT_NE(two.find("<nav class=\"pager\" aria-label=\"Pages\"><a href=\"index.html\" rel=\"prev\">&#8249; Previous page</a>"
                     "<span>Page 2 of 3</span><a href=\"index-3.html\" rel=\"next\">Next page &#8250;</a></nav>"),
            std::string::npos);
  // The nav closes right behind the page number, so the last page offers no next link.
  EXPECT_NE(three.find("<span>Page 3 of 3</span></nav>"), std::string::npos);
  EXPECT_NE(two.find("1001 photos &middot; cards 501&ndash;1000 here"), std::string::npos);

  EXPECT_EQ(occurrences(one, "<li class=\"card"), kGalleryPageSize);
  EXPECT_EQ(occurrences(two, "<li class=\"card"), kGalleryPageSize);
  EXPECT_EQ(occurrences(three, "<li class=\"card"), 1u);
  // Card numbers run on across the pages instead of starting again, which lets a link name a card
  // or view on another page without ambiguity.
  EXPECT_NE(cardOf(two, "P0500.JPG").find("id=\"c501\""), std::string::npos);
  EXPECT_EQ(cardOf(two, "P0499.JPG"), "");
  // The folders are on the first page only.
  EXPECT_NE(one.find("class=\"folders\""), std::string::npos);
  EXPECT_EQ(two.find("class=\"folders\""), std::string::npos);

  // The large view steps over the page's edge onto the next page and back.
  EXPECT_NE(viewOf(one, 500).find("<a class=\"step next\" href=\"index-2.html#v501\""), std::string::npos);
  // The previous picture is on page 1, whose name has no number, so the link is index.html and not
  // index-1.html.
  EXPECT_NE(viewOf(two, 501).find("<a class=\"step prev\" href=\"index.html#v500\""), std::string::npos);
  EXPECT_NE(viewOf(two, 501).find("P0500.JPG &middot; 501 of 1001"), std::string::npos);
  EXPECT_NE(viewOf(three, 1001).find("<a class=\"step prev\" href=\"index-2.html#v1000\""), std::string::npos);
  expectOnlyRelativeLinks(two);

  // All pages at once give the same bytes, failed files, which have no
  // view, on the pages before included.
  page.photos[3] = galleryFailure("P0003.JPG", ERR_NO_APP_MARKERS);
  // One failed file on the first page and one on the second shift the picture counts of the pages
  // behind them, which rendering in one pass has to carry along.
  page.photos[700] = galleryFailure("P0700.JPG", ERR_NO_APP_MARKERS);
  std::size_t pages = 0;
  renderGalleryPages(page, [&](std::size_t number, const std::string& html) {
    ++pages;
    EXPECT_EQ(html, renderGalleryPage(page, number)) << "page " << number;
  });
  // Counted because the comparison sits inside the callback and would prove nothing if it were
  // never called.
  EXPECT_EQ(pages, 3u);
  // Two failed files leave 999 pictures out of 1001 cards. The view is still v1001, as its id
  // follows the card.
  EXPECT_NE(viewOf(renderGalleryPage(page, 3), 1001).find("P1000.JPG &middot; 999 of 999"), std::string::npos);
}

// Puts markup into each kind of text that comes from outside: folder names, file names, the
// camera's strings and the capture time. Shown text must come out escaped, links percent-encoded
// and then escaped.
TEST(RenderGalleryPage, EscapesEveryStringFromAFileAndEncodesItsLinks) {
  GalleryPage page;
  page.trail = {"out", "<b>folder</b>"};
  page.folders = {{"x\"><script>alert(3)</script>", 1, "1999-01-02T03:04:05", "<i>"}};
  page.photos.push_back(photoNamed("a&b #1 100%.jpg", true,
                                   RecordBuilder::realistic()
                                       .setText("vendorName", "<script>alert(1)</script>")
                                       .setText("productName", "<img src=x onerror=alert(2)>")));
  page.photos.back().inputPath = "/in/a&b #1 100%.jpg";
  // This is no time, so readableTime hands it back unchanged and the page itself has to escape it.
  page.photos.back().captured = "<i>";  // a record edited by hand
  page.photos.push_back(photoNamed("caf\xC3\xA9\xFF.jpg", false));
  page.photos.push_back(galleryFailure("\"'><i>.jpg", ERR_NOT_DIGITA_IMAGE));
  page.folderPath = "/out";
  const std::string html = renderGalleryPage(page);

  // The raw forms must not occur anywhere in the page; their escaped forms are looked for
  // separately below, so that simply dropping the text would not pass.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &middot; &lt;img src=x onerror=alert(2)&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("<title>out/&lt;b&gt;folder&lt;/b&gt;</title>"), std::string::npos);

  const std::string hostile = cardOf(html, "a&amp;b #1 100%.jpg");
  // Two layers in order: encoding the name gives a&b%20%231%20100%25_p.jpg, and escaping that for
  // the attribute turns & into &amp;. The name shown as text goes through the second layer alone.
  EXPECT_NE(hostile.find("href=\"a&amp;b%20%231%20100%25_p.jpg\""), std::string::npos);
  EXPECT_NE(hostile.find("src=\"a&amp;b%20%231%20100%25_s.jpg\" alt=\"Screen nail of a&amp;b #1 100%.jpg\""),
            std::string::npos);
  EXPECT_NE(hostile.find("src=\"a&amp;b%20%231%20100%25.wav\""), std::string::npos);
  EXPECT_NE(hostile.find("href=\"a&amp;b%20%231%20100%25.txt\""), std::string::npos);
  EXPECT_NE(hostile.find("href=\"../in/a&amp;b%20%231%20100%25.jpg\">Original"), std::string::npos);

  // The shown name replaces the invalid byte; the link keeps it, so that it
  // still reaches the file.
  const std::string invalid = cardOf(html, std::string("caf\xC3\xA9") + std::string(kFffd) + ".jpg");
  EXPECT_NE(invalid.find("src=\"caf%C3%A9%FF_s.jpg\""), std::string::npos);

  EXPECT_NE(cardOf(html, "&quot;&#39;&gt;&lt;i&gt;.jpg").find("The image is not a Digita Image"), std::string::npos);
  // The slash in the folder's name becomes %2F, so the name stays one segment and the link leads
  // to that folder's index.html.
  EXPECT_NE(html.find("<a href=\"x%22%3E%3Cscript%3Ealert(3)%3C%2Fscript%3E/index.html\"><span class=\"fname\">"
                      "x&quot;&gt;&lt;script&gt;alert(3)&lt;/script&gt;</span>"),
            std::string::npos);
  expectOnlyRelativeLinks(html);
}

TEST(RenderGalleryPage, LinksTheFoldersAboveAndBelowWithWhatTheyHold) {
  GalleryPage page;
  // The last name is the page's own folder and becomes the heading. The ones before it become
  // links, one step up for each level: DCIM is one above, out is two.
  page.trail = {"out", "DCIM", "100DIGIT"};
  // Three forms of the summary: first and last on the same day are shown as one date, different
  // days as a range, and a folder without photos by its count alone. The count also decides
  // between photo and photos.
  page.folders = {{"a b", 1, "1999-04-12T14:30:05", "1999-04-12T18:00:00"},
                  {"b", 1200, "1998-12-31T23:59:59", "1999-07-02T20:31:26"},
                  {"c", 0, "", ""}};
  const std::string html = renderGalleryPage(page);
  EXPECT_NE(html.find("<nav class=\"trail\" aria-label=\"Folders above\">"
                      "<a href=\"../../index.html\">out</a><span class=\"sep\" aria-hidden=\"true\">/</span>"
                      "<a href=\"../index.html\">DCIM</a><span class=\"sep\" aria-hidden=\"true\">/</span></nav>\n"
                      "<h1>100DIGIT</h1>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<title>out/DCIM/100DIGIT</title>"), std::string::npos);
  EXPECT_NE(html.find("<li><a href=\"a%20b/index.html\"><span class=\"fname\">a b</span>"
                      "<span class=\"fstat\">1 photo &middot; 12 Apr 1999</span></a></li>\n"
                      "<li><a href=\"b/index.html\"><span class=\"fname\">b</span>"
                      "<span class=\"fstat\">1200 photos &middot; 31 Dec 1998 &ndash; 2 Jul 1999</span></a></li>\n"
                      "<li><a href=\"c/index.html\"><span class=\"fname\">c</span>"
                      "<span class=\"fstat\">0 photos</span></a></li>\n"),
            std::string::npos);
  // Speaks of this folder alone: the 1201 photos in the folders below do not count here.
  EXPECT_NE(html.find("<p class=\"summary\">No photos in this folder.</p>"), std::string::npos);
  EXPECT_EQ(html.find("class=\"grid\""), std::string::npos);
  expectOnlyRelativeLinks(html);
}

TEST(RenderGalleryPage, FallsBackToTheThumbnailThenToNoPictureWithItsNote) {
  GalleryPage page;
  GalleryPhoto thumb = photoNamed("a.jpg", false);
  // With the screen nail gone the card falls back to the thumbnail, and the alt text has to say
  // so.
  thumb.outputs.screenNail.clear();
  thumb.outputs.thumbnailPng = "a_t.png";
  GalleryPhoto bare = photoNamed("b.jpg", false);
  bare.outputs = {};
  // The date, camera and settings that photoNamed filled in are still there. The page must go by
  // this flag and show none of them.
  bare.hasRecord = false;
  bare.note = "Outputs of <b>";
  page.photos = {thumb, bare};
  const std::string html = renderGalleryPage(page);

  EXPECT_NE(cardOf(html, "a.jpg").find("<a class=\"frame\" href=\"#v1\" title=\"Open large\"><img src=\"a_t.png\" "
                                       "alt=\"Thumbnail of a.jpg\""),
            std::string::npos);
  const std::string b = cardOf(html, "b.jpg");
  EXPECT_NE(b.find("<div class=\"frame\"><span>No preview</span></div>"), std::string::npos);
  EXPECT_NE(b.find("The image-info record could not be read.</p>\n<p class=\"note\">Outputs of &lt;b&gt;</p>"),
            std::string::npos);
  EXPECT_EQ(cardOf(html, "a.jpg").find("class=\"note\""), std::string::npos);
  // With neither outputs nor an inputPath there is nothing to link to, so even the frame is a
  // plain div.
  EXPECT_EQ(b.find("href="), std::string::npos);
  EXPECT_EQ(b.find("class=\"settings\""), std::string::npos);
  // Without a picture there is no large view, just as for a failed file.
  EXPECT_EQ(viewOf(html, 2), "");
  // The trail is empty here, so the title falls back to a general word.
  EXPECT_NE(html.find("<title>Photos</title>"), std::string::npos);
}

}  // namespace
}  // namespace lumquist
