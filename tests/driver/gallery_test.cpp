#include "driver/gallery/gallery.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>

#include "fixtures/digita_file.h"
#include "fixtures/image_info_record.h"

namespace lumquist {
namespace {

using fixtures::RecordBuilder;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string fffd(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append(kFffd);
  return s;
}

struct EscapeCase {
  std::string_view name;
  std::string_view in;
  std::string out;
};

TEST(AppendHtmlEscaped, EscapesMarkupAndReplacesWhatIsNotText) {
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
    std::string out = "kept:";
    appendHtmlEscaped(out, c.in);
    EXPECT_EQ(out, "kept:" + c.out);
  }
}

TEST(AppendUriPathSegment, EncodesWhatWouldBreakALink) {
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
  return decodeImageInfo(std::span<const std::uint8_t, kImageInfoRecordSize>(bytes.data(), kImageInfoRecordSize));
}

TEST(DescribeRecord, TakesDateTimeCameraAndSettingsAsTheReportPrintsThem) {
  const ImageInfo info = recordOf(RecordBuilder::realistic()
                                      .set("imageWidth", 1024)
                                      .set("imageHeight", 768)
                                      .set("whiteBalanceMode", 26)
                                      .set("date", 0xAB990412));  // bits 31-24 are not shown
  GalleryPhoto photo;
  describeRecord(info, photo);
  EXPECT_TRUE(photo.hasRecord);
  EXPECT_EQ(photo.date, "99/04/12");
  EXPECT_EQ(photo.time, "14:30:05");
  EXPECT_EQ(photo.vendor, "Acme Imaging");
  EXPECT_EQ(photo.model, "Acme DC-4200 Zoom");

  struct Expected {
    std::string_view label, source, value;
  };
  const Expected kExpected[] = {
      {"Shutter speed", "imageInfo.shutterSpeed", "0.008"},
      {"F number", "imageInfo.fNumber", "f/5.60"},
      {"Zoom position", "imageInfo.zoomPosition", "3.80"},
      {"Strobe mode", "imageInfo.strobeMode", "2"},
      {"White balance", "imageInfo.whiteBalanceMode", "1a"},
      {"Image size", "imageInfo.imageWidth, imageInfo.imageHeight", "1024 \xC3\x97 768"},
  };
  ASSERT_EQ(photo.settings.size(), std::size(kExpected));
  for (std::size_t i = 0; i < photo.settings.size(); ++i) {
    SCOPED_TRACE(kExpected[i].label);
    EXPECT_EQ(photo.settings[i].label, kExpected[i].label);
    EXPECT_EQ(photo.settings[i].source, kExpected[i].source);
    EXPECT_EQ(photo.settings[i].value, kExpected[i].value);
  }
}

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
  ASSERT_EQ(image.loadFromBytes(fixtures::buildDigitaFile().bytes, "in/DCP_0001.JPG"), RESULT_OK);
  GalleryOutputs outputs;
  outputs.screenNail = "DCP_0001_s.jpg";
  const GalleryPhoto photo = galleryPhoto(image, "DCP_0001.JPG", outputs);
  EXPECT_EQ(photo.inputName, "DCP_0001.JPG");
  EXPECT_EQ(photo.stem, "DCP_0001");
  EXPECT_EQ(photo.outputs.screenNail, "DCP_0001_s.jpg");
  EXPECT_TRUE(photo.failure.empty());
  EXPECT_TRUE(photo.hasRecord);
  EXPECT_EQ(photo.date, "99/04/12");

  const GalleryPhoto failed = galleryFailure("broken.jpg", ERR_NOT_DIGITA_IMAGE);
  EXPECT_EQ(failed.inputName, "broken.jpg");
  EXPECT_EQ(failed.stem, "broken");
  EXPECT_EQ(failed.failure, "The image is not a Digita Image");
}

// ---- The page -------------------------------------------------------------------

GalleryPhoto photoNamed(std::string_view inputName, bool withSound, const RecordBuilder& record = RecordBuilder::realistic()) {
  GalleryPhoto p;
  p.inputName = inputName;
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
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The card of `inputName` (its escaped form) up to the card's end.
std::string cardOf(const std::string& html, std::string_view escapedName) {
  const std::size_t name = html.find(std::string(">") + std::string(escapedName) + "</h2>");
  if (name == std::string::npos) return {};
  const std::size_t begin = html.rfind("<li class=\"card", name);
  const std::size_t end = html.find("</li>", name);
  return html.substr(begin, end - begin);
}

// Every URL in src= and href=: relative, one segment or "../" steps, and
// nothing a browser would fetch from elsewhere.
void expectOnlyRelativeLinks(const std::string& html) {
  const std::regex url(R"re((?:src|href)="([^"]*)")re");
  std::size_t count = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), url); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    SCOPED_TRACE(target);
    ++count;
    EXPECT_FALSE(target.empty());
    EXPECT_EQ(target.find(':'), std::string::npos);
    EXPECT_NE(target.front(), '/');
    EXPECT_EQ(target.find_first_of(" #?\"<>\\"), std::string::npos);
    for (std::size_t at = target.find('%'); at != std::string::npos; at = target.find('%', at + 1)) {
      EXPECT_TRUE(at + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[at + 1])) &&
                  std::isxdigit(static_cast<unsigned char>(target[at + 2])));
    }
  }
  EXPECT_GT(count, 0u);
}

TEST(RenderGalleryPage, ShowsEachPhotoAsACardInNameOrder) {
  GalleryPage page;
  page.trail = {"out"};
  page.photos.push_back(photoNamed("DCP_0002.JPG", false));
  page.photos.push_back(galleryFailure("DCP_0003.JPG", ERR_NO_APP_MARKERS));
  page.photos.push_back(photoNamed("DCP_0001.JPG", true));
  const std::string html = renderGalleryPage(page);

  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(html.ends_with("</body>\n</html>\n"));
  EXPECT_NE(html.find("<title>out</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>out</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"summary\">2 photos, 1 with a sound note &middot; 1 file could not be taken apart</p>"),
            std::string::npos);
  // A top folder has no way up.
  EXPECT_EQ(html.find("../"), std::string::npos);
  EXPECT_EQ(html.find("class=\"trail\""), std::string::npos);

  const std::size_t first = html.find(">DCP_0001.JPG</h2>");
  const std::size_t second = html.find(">DCP_0002.JPG</h2>");
  const std::size_t third = html.find(">DCP_0003.JPG</h2>");
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(occurrences(html, "<li class=\"card"), 3u);

  const std::string withSound = cardOf(html, "DCP_0001.JPG");
  EXPECT_NE(withSound.find("<a class=\"frame\" href=\"DCP_0001_p.jpg\"><img src=\"DCP_0001_s.jpg\" "
                           "alt=\"Screen nail of DCP_0001.JPG\""),
            std::string::npos);
  EXPECT_NE(withSound.find("<p class=\"when\">99/04/12<span class=\"time\">14:30:05</span></p>"), std::string::npos);
  EXPECT_NE(withSound.find("<p class=\"camera\">Acme Imaging &middot; Acme DC-4200 Zoom</p>"), std::string::npos);
  EXPECT_NE(withSound.find("<dt title=\"imageInfo.fNumber\">F number</dt><dd>f/5.60</dd>"), std::string::npos);
  EXPECT_NE(withSound.find("<audio controls preload=\"metadata\" src=\"DCP_0001.wav\">"), std::string::npos);
  EXPECT_NE(withSound.find("<a href=\"DCP_0001.txt\">Full report</a>"), std::string::npos);

  const std::string silent = cardOf(html, "DCP_0002.JPG");
  EXPECT_NE(silent.find("<img src=\"DCP_0002_s.jpg\""), std::string::npos);
  EXPECT_EQ(silent.find("<audio"), std::string::npos);
  EXPECT_EQ(occurrences(html, "<audio"), 1u);

  const std::string failed = cardOf(html, "DCP_0003.JPG");
  EXPECT_TRUE(failed.starts_with("<li class=\"card failed\">"));
  EXPECT_NE(failed.find("<p class=\"reason\">No App Markers found in the JPEG image.</p>"), std::string::npos);
  EXPECT_EQ(failed.find("<img"), std::string::npos);
  EXPECT_EQ(failed.find("href="), std::string::npos);

  EXPECT_EQ(html.find("<script"), std::string::npos);
  expectOnlyRelativeLinks(html);
}

TEST(RenderGalleryPage, EscapesEveryStringFromAFileAndEncodesItsLinks) {
  GalleryPage page;
  page.trail = {"out", "<b>folder</b>"};
  page.folders = {"x\"><script>alert(3)</script>"};
  page.photos.push_back(photoNamed("a&b #1 100%.jpg", true,
                                   RecordBuilder::realistic()
                                       .setText("vendorName", "<script>alert(1)</script>")
                                       .setText("productName", "<img src=x onerror=alert(2)>")));
  page.photos.push_back(photoNamed("caf\xC3\xA9\xFF.jpg", false));
  page.photos.push_back(galleryFailure("\"'><i>.jpg", ERR_NOT_DIGITA_IMAGE));
  const std::string html = renderGalleryPage(page);

  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &middot; &lt;img src=x onerror=alert(2)&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("<title>out / &lt;b&gt;folder&lt;/b&gt;</title>"), std::string::npos);

  const std::string hostile = cardOf(html, "a&amp;b #1 100%.jpg");
  EXPECT_NE(hostile.find("href=\"a&amp;b%20%231%20100%25_p.jpg\""), std::string::npos);
  EXPECT_NE(hostile.find("src=\"a&amp;b%20%231%20100%25_s.jpg\" alt=\"Screen nail of a&amp;b #1 100%.jpg\""),
            std::string::npos);
  EXPECT_NE(hostile.find("src=\"a&amp;b%20%231%20100%25.wav\""), std::string::npos);
  EXPECT_NE(hostile.find("href=\"a&amp;b%20%231%20100%25.txt\""), std::string::npos);

  // The shown name replaces the invalid byte; the link keeps it, so that it
  // still reaches the file.
  const std::string invalid = cardOf(html, std::string("caf\xC3\xA9") + std::string(kFffd) + ".jpg");
  EXPECT_NE(invalid.find("src=\"caf%C3%A9%FF_s.jpg\""), std::string::npos);

  EXPECT_NE(cardOf(html, "&quot;&#39;&gt;&lt;i&gt;.jpg").find("The image is not a Digita Image"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"x%22%3E%3Cscript%3Ealert(3)%3C%2Fscript%3E/index.html\">"
                      "x&quot;&gt;&lt;script&gt;alert(3)&lt;/script&gt;</a>"),
            std::string::npos);
  expectOnlyRelativeLinks(html);
}

TEST(RenderGalleryPage, LinksTheFoldersAboveAndBelow) {
  GalleryPage page;
  page.trail = {"out", "DCIM", "100DIGIT"};
  page.folders = {"b", "a b"};
  const std::string html = renderGalleryPage(page);
  EXPECT_NE(html.find("<nav class=\"trail\" aria-label=\"Folders above\">"
                      "<a href=\"../../index.html\">out</a><span class=\"sep\" aria-hidden=\"true\">/</span>"
                      "<a href=\"../index.html\">DCIM</a><span class=\"sep\" aria-hidden=\"true\">/</span></nav>\n"
                      "<h1>100DIGIT</h1>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<title>out / DCIM / 100DIGIT</title>"), std::string::npos);
  // Child folders in name order.
  EXPECT_NE(html.find("<li><a href=\"a%20b/index.html\">a b</a></li>\n<li><a href=\"b/index.html\">b</a></li>"),
            std::string::npos);
  EXPECT_NE(html.find("<p class=\"summary\">No photos in this folder.</p>"), std::string::npos);
  EXPECT_EQ(html.find("class=\"grid\""), std::string::npos);
  expectOnlyRelativeLinks(html);
}

TEST(RenderGalleryPage, FallsBackToTheThumbnailThenToNoPictureWithItsNote) {
  GalleryPage page;
  GalleryPhoto thumb = photoNamed("a.jpg", false);
  thumb.outputs.screenNail.clear();
  thumb.outputs.thumbnailPng = "a_t.png";
  GalleryPhoto bare = photoNamed("b.jpg", false);
  bare.outputs = {};
  bare.hasRecord = false;
  bare.note = "Outputs of <b>";
  page.photos = {thumb, bare};
  const std::string html = renderGalleryPage(page);

  EXPECT_NE(cardOf(html, "a.jpg").find("<a class=\"frame\" href=\"a_p.jpg\"><img src=\"a_t.png\" alt=\"Thumbnail of a.jpg\""),
            std::string::npos);
  const std::string b = cardOf(html, "b.jpg");
  EXPECT_NE(b.find("<div class=\"frame\"><span>No preview</span></div>"), std::string::npos);
  EXPECT_NE(b.find("The image-info record could not be read.</p>\n<p class=\"note\">Outputs of &lt;b&gt;</p>"),
            std::string::npos);
  EXPECT_EQ(cardOf(html, "a.jpg").find("class=\"note\""), std::string::npos);
  EXPECT_EQ(b.find("href="), std::string::npos);
  EXPECT_EQ(b.find("class=\"settings\""), std::string::npos);
  EXPECT_NE(html.find("<title>Photos</title>"), std::string::npos);
}

}  // namespace
}  // namespace lumquist
