#include "driver/gallery/gallery.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

#include "driver/gallery/cards_css.h"
#include "driver/plan/names.h"
#include "driver/reports/result_messages.h"
#include "imageinfo/report_rows.h"
#include "imageinfo/report_values.h"

namespace lumquist {

namespace {

// ---- Escaping -----------------------------------------------------------------

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `at` (Unicode, table 3-7),
// or 0 when the bytes there begin none. `bad` is set to the length of the
// maximal subpart to replace: the bytes that could still have begun a
// well-formed sequence, at least one.
std::size_t utf8Sequence(std::string_view s, std::size_t at, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(s[at]);
  std::size_t need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  std::size_t next = at + 1;
  for (std::size_t i = 0; i < need; ++i, ++next) {
    if (next >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[next]);
    if (c < low || c > high) break;
    low = 0x80;
    high = 0xBF;
  }
  if (next - at == need + 1) return need + 1;
  bad = next - at;
  return 0;
}

// Characters HTML does not allow in text: C0 controls but TAB, LF and CR, and DEL.
constexpr bool isForbiddenAscii(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

// ---- Page ---------------------------------------------------------------------

// The page's own policy: no script runs, whatever a file's texts turn out to
// hold, and nothing but pictures and sound from the page's own place is
// fetched. "file:" is named too, since a browser may give every file on disk
// an origin of its own, which 'self' would not match.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src 'self' file:; media-src 'self' file:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">
<meta name="referrer" content="no-referrer">
<meta name="color-scheme" content="light">
<meta name="generator" content="lumquist">
)";

// In front of the cards' style (kCardsCss).
constexpr std::string_view kStyleHead = R"(<style>
:root{--ink:#1d1c1a;--muted:#57534c;--line:#dcd8cf;--paper:#f5f3ee;--card:#fff;--frame:#e7e4dc;--link:#1a5a8a;--bad:#8f1d1d;--badline:#e3b8b4;--badpaper:#fdf4f2}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--paper);color:var(--ink);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","Helvetica Neue",Arial,sans-serif}
header,main,footer{max-width:100rem;margin:0 auto;padding:0 clamp(.75rem,3vw,2rem)}
header{padding-top:clamp(1rem,3vw,2rem);padding-bottom:1rem}
a{color:var(--link)}
a:focus-visible{outline:3px solid var(--link);outline-offset:2px}
h1{font-size:clamp(1.4rem,3.5vw,2rem);line-height:1.2;margin:.25rem 0;overflow-wrap:anywhere}
.trail{font-size:.9rem;color:var(--muted);overflow-wrap:anywhere}
.trail a{text-decoration:none}
.trail a:hover{text-decoration:underline}
.trail .sep{margin:0 .35rem}
.summary{margin:.25rem 0 0;color:var(--muted)}
.folders{margin:0 0 1.25rem}
.folders h2{font-size:.8rem;letter-spacing:.06em;text-transform:uppercase;color:var(--muted);margin:0 0 .4rem}
.folders ul{list-style:none;margin:0;padding:0;display:flex;flex-wrap:wrap;gap:.5rem}
.folders a{display:inline-block;padding:.35rem .8rem;background:var(--card);border:1px solid var(--line);border-radius:999px;text-decoration:none;overflow-wrap:anywhere}
.folders a:hover{border-color:var(--link)}
)";

// Behind the cards' style (kCardsCss).
constexpr std::string_view kStyleTail = R"(.pager{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1.25rem;margin:.75rem 0 0;font-variant-numeric:tabular-nums}
.pager span{color:var(--muted)}
.folders .fname{font-weight:600}
.folders .fstat{margin-left:.5rem;color:var(--muted);font-size:.85rem}
.card:target{outline:3px solid var(--link);outline-offset:2px}
.view{display:none;position:fixed;inset:0;z-index:10;background:#12110f;color:#f2efe8;align-items:center;justify-content:center;padding:3rem 3.5rem}
.view:target{display:flex}
.view figure{margin:0;display:flex;flex-direction:column;align-items:center;gap:.6rem;max-width:100%;max-height:100%}
.view img{display:block;max-width:100%;max-height:calc(100vh - 8rem);object-fit:contain;background:#000}
.view figcaption{font-size:.95rem;text-align:center;overflow-wrap:anywhere}
.view a{color:#f2efe8;text-decoration:none}
.view a:focus-visible{outline-color:#f2efe8}
.shut{position:absolute;top:.5rem;right:1rem;font-size:2.25rem;line-height:1}
.step{position:absolute;top:50%;transform:translateY(-50%);font-size:2.5rem;line-height:1;padding:1rem .5rem}
.step span{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}
.prev{left:.25rem}
.next{right:.25rem}
@media (max-width:600px){.view{padding:3rem .5rem 4.5rem}.step{top:auto;bottom:.5rem;transform:none}}
footer{padding-top:2rem;padding-bottom:2rem;color:var(--muted);font-size:.85rem}
</style>
)";

// A link target: one URI path segment, then escaped for the attribute.
void appendHref(std::string& out, std::string_view name) {
  std::string segment;
  appendUriPathSegment(segment, name);
  appendHtmlEscaped(out, segment);
}

// <a href="TARGET">TEXT</a>, TEXT being the page's own words.
void appendLink(std::string& out, std::string_view target, std::string_view text) {
  out.append("<a href=\"");
  appendHref(out, target);
  out.append("\">");
  out.append(text);
  out.append("</a>");
}

void appendCount(std::string& out, std::size_t n, std::string_view one, std::string_view many) {
  out.append(std::to_string(n));
  out.push_back(' ');
  out.append(n == 1 ? one : many);
}

void appendTrail(std::string& out, const std::vector<std::string>& trail) {
  if (trail.size() < 2) return;
  out.append("<nav class=\"trail\" aria-label=\"Folders above\">");
  for (std::size_t i = 0; i + 1 < trail.size(); ++i) {
    out.append("<a href=\"");
    for (std::size_t up = i + 1; up < trail.size(); ++up) out.append("../");
    out.append(kGalleryPageName);
    out.append("\">");
    appendHtmlEscaped(out, trail[i]);
    out.append("</a><span class=\"sep\" aria-hidden=\"true\">/</span>");
  }
  out.append("</nav>\n");
}

// Whether the card opens a large view: it has a picture to show.
bool hasView(const GalleryPhoto& p) {
  const GalleryOutputs& o = p.outputs;
  return p.failure.empty() && (!o.primaryImage.empty() || !o.screenNail.empty() || !o.thumbnailPng.empty());
}

// What every page of a folder says of the whole folder, counted once.
struct FolderCounts {
  std::size_t photos = 0;
  std::size_t withSound = 0;
  std::size_t viewable = 0;  // photos with a large view
};

FolderCounts countsOf(const GalleryPage& page) {
  FolderCounts counts;
  for (const GalleryPhoto& p : page.photos) {
    if (!p.failure.empty()) continue;
    ++counts.photos;
    if (!p.outputs.sound.empty()) ++counts.withSound;
    if (hasView(p)) ++counts.viewable;
  }
  return counts;
}

void appendSummary(std::string& out, const GalleryPage& page, const FolderCounts& counts, std::size_t first,
                   std::size_t end) {
  const std::size_t photos = counts.photos;
  const std::size_t withSound = counts.withSound;
  const std::size_t failed = page.photos.size() - photos;
  out.append("<p class=\"summary\">");
  if (page.photos.empty()) {
    out.append("No photos in this folder.");
  } else {
    appendCount(out, photos, "photo", "photos");
    if (withSound > 0) {
      out.append(", ");
      out.append(std::to_string(withSound));
      out.append(" with a sound note");
    }
    if (failed > 0) {
      out.append(" &middot; ");
      appendCount(out, failed, "file", "files");
      out.append(" could not be taken apart");
    }
    if (end - first < page.photos.size()) {
      out.append(" &middot; cards ");
      out.append(std::to_string(first + 1));
      out.append("&ndash;");
      out.append(std::to_string(end));
      out.append(" here");
    }
  }
  out.append("</p>\n");
}

void appendPager(std::string& out, std::size_t number, std::size_t count) {
  if (count < 2) return;
  out.append("<nav class=\"pager\" aria-label=\"Pages\">");
  if (number > 1) {
    out.append("<a href=\"");
    out.append(galleryPageName(number - 1));
    out.append("\" rel=\"prev\">&#8249; Previous page</a>");
  }
  out.append("<span>Page ");
  out.append(std::to_string(number));
  out.append(" of ");
  out.append(std::to_string(count));
  out.append("</span>");
  if (number < count) {
    out.append("<a href=\"");
    out.append(galleryPageName(number + 1));
    out.append("\" rel=\"next\">Next page &#8250;</a>");
  }
  out.append("</nav>\n");
}

// "12 Apr 1999" of a captured time.
std::string readableDate(std::string_view captured) {
  const std::string full = readableTime(captured);
  const std::size_t comma = full.find(',');
  return comma == std::string::npos ? full : full.substr(0, comma);
}

void appendFolders(std::string& out, const std::vector<GalleryFolder>& folders) {
  if (folders.empty()) return;
  out.append("<nav class=\"folders\" aria-labelledby=\"folders\"><h2 id=\"folders\">Folders</h2><ul>\n");
  for (const GalleryFolder& folder : folders) {
    out.append("<li><a href=\"");
    appendHref(out, folder.name);
    out.push_back('/');
    out.append(kGalleryPageName);
    out.append("\"><span class=\"fname\">");
    appendHtmlEscaped(out, folder.name);
    out.append("</span><span class=\"fstat\">");
    appendCount(out, folder.photos, "photo", "photos");
    if (!folder.first.empty()) {
      const std::string first = readableDate(folder.first);
      const std::string last = readableDate(folder.last);
      out.append(" &middot; ");
      appendHtmlEscaped(out, first);
      if (last != first) {
        out.append(" &ndash; ");
        appendHtmlEscaped(out, last);
      }
    }
    out.append("</span></a></li>\n");
  }
  out.append("</ul></nav>\n");
}

// The picture a card shows: the screen nail, else the thumbnail.
const std::string& cardPicture(const GalleryOutputs& o) { return !o.screenNail.empty() ? o.screenNail : o.thumbnailPng; }

// The card's picture, opening the large view when there is one.
void appendFrame(std::string& out, const GalleryPhoto& p, std::size_t ordinal) {
  const GalleryOutputs& o = p.outputs;
  const bool linked = hasView(p);
  if (linked) {
    out.append("<a class=\"frame\" href=\"#v");
    out.append(std::to_string(ordinal));
    out.append("\" title=\"Open large\">");
  } else {
    out.append("<div class=\"frame\">");
  }
  const std::string& picture = cardPicture(o);
  if (!picture.empty()) {
    out.append("<img src=\"");
    appendHref(out, picture);
    out.append(o.screenNail.empty() ? "\" alt=\"Thumbnail of " : "\" alt=\"Screen nail of ");
    appendHtmlEscaped(out, p.inputName);
    out.append("\" loading=\"lazy\" decoding=\"async\">");
  } else {
    out.append(linked ? "<span>No preview: open the full image</span>" : "<span>No preview</span>");
  }
  out.append(linked ? "</a>\n" : "</div>\n");
}

void appendOriginalLink(std::string& out, const GalleryPage& page, const GalleryPhoto& p) {
  if (p.inputPath.empty()) return;
  out.append("<a href=\"");
  appendHtmlEscaped(out, linkToInput(page.folderPath, p.inputPath));
  out.append("\">Original</a>");
}

// When it was taken: the EXIF time as people read it, the camera's own
// date and time strings beside it.
void appendWhen(std::string& out, const GalleryPhoto& p) {
  if (p.captured.empty() && !p.hasRecord) return;
  out.append("<p class=\"when\">");
  if (!p.captured.empty()) {
    out.append("<time datetime=\"");
    appendHtmlEscaped(out, p.captured);
    out.append("\">");
    appendHtmlEscaped(out, readableTime(p.captured));
    out.append("</time>");
  }
  if (p.hasRecord) {
    out.append("<span class=\"time\" title=\"The camera&#39;s own date and time\">camera ");
    appendHtmlEscaped(out, p.date);
    out.push_back(' ');
    appendHtmlEscaped(out, p.time);
    out.append("</span>");
  }
  out.append("</p>\n");
}

void appendPhoto(std::string& out, const GalleryPage& page, const GalleryPhoto& p, std::size_t ordinal) {
  if (!p.failure.empty()) {
    out.append("<li class=\"card failed\" id=\"c");
    out.append(std::to_string(ordinal));
    out.append("\">\n<div class=\"frame\"><span>Could not be taken apart</span></div>\n");
    out.append("<div class=\"info\">\n<h2 class=\"name\">");
    appendHtmlEscaped(out, p.inputName);
    out.append("</h2>\n<p class=\"reason\">");
    appendHtmlEscaped(out, p.failure);
    out.append("</p>\n");
    if (!p.inputPath.empty()) {
      out.append("<p class=\"links\">");
      appendOriginalLink(out, page, p);
      out.append("</p>\n");
    }
    out.append("</div>\n</li>\n");
    return;
  }
  const GalleryOutputs& o = p.outputs;
  out.append("<li class=\"card\" id=\"c");
  out.append(std::to_string(ordinal));
  out.append("\">\n");
  appendFrame(out, p, ordinal);
  out.append("<div class=\"info\">\n<h2 class=\"name\">");
  appendHtmlEscaped(out, p.inputName);
  out.append("</h2>\n");
  appendWhen(out, p);
  if (p.hasRecord) {
    out.append("<p class=\"camera\">");
    appendHtmlEscaped(out, p.vendor);
    if (!p.vendor.empty() && !p.model.empty()) out.append(" &middot; ");
    appendHtmlEscaped(out, p.model);
    out.append("</p>\n<dl class=\"settings\">\n");
    for (const GallerySetting& s : p.settings) {
      out.append("<dt title=\"");
      appendHtmlEscaped(out, s.source);
      out.append("\">");
      appendHtmlEscaped(out, s.label);
      out.append("</dt><dd>");
      appendHtmlEscaped(out, s.value);
      out.append("</dd>\n");
    }
    out.append("</dl>\n");
  } else {
    out.append("<p class=\"camera\">The image-info record could not be read.</p>\n");
  }
  if (!p.note.empty()) {
    out.append("<p class=\"note\">");
    appendHtmlEscaped(out, p.note);
    out.append("</p>\n");
  }
  if (!o.sound.empty()) {
    out.append("<div class=\"sound\"><span>Sound note</span><audio controls preload=\"metadata\" src=\"");
    appendHref(out, o.sound);
    out.append("\"><a href=\"");
    appendHref(out, o.sound);
    out.append("\">");
    appendHtmlEscaped(out, o.sound);
    out.append("</a></audio></div>\n");
  }
  if (!o.primaryImage.empty() || !o.report.empty() || !p.inputPath.empty()) {
    out.append("<p class=\"links\">");
    if (!o.primaryImage.empty()) appendLink(out, o.primaryImage, "Full image");
    appendOriginalLink(out, page, p);
    if (!o.report.empty()) appendLink(out, o.report, "Full report");
    out.append("</p>\n");
  }
  out.append("</div>\n</li>\n");
}

// The href of the view of photo `index` (0-based) of the folder, from page `number`.
void appendViewHref(std::string& out, std::size_t index, std::size_t number) {
  const std::size_t page = index / kGalleryPageSize + 1;
  if (page != number) out.append(galleryPageName(page));
  out.append("#v");
  out.append(std::to_string(index + 1));
}

// The large view of photo `index`: a panel shown while the address's
// fragment names it (CSS :target), so that it opens, steps and closes by
// links alone and Back closes it.
void appendView(std::string& out, const GalleryPage& page, std::size_t index, std::size_t number,
                std::size_t viewable, std::size_t ofViewable) {
  const GalleryPhoto& p = page.photos[index];
  const GalleryOutputs& o = p.outputs;
  const std::string& big = !o.primaryImage.empty() ? o.primaryImage : cardPicture(o);
  out.append("<div class=\"view\" id=\"v");
  out.append(std::to_string(index + 1));
  out.append("\" role=\"dialog\" aria-label=\"");
  appendHtmlEscaped(out, p.inputName);
  out.append("\">\n<a class=\"shut\" href=\"#c");
  out.append(std::to_string(index + 1));
  out.append("\" title=\"Close\" aria-label=\"Close\">&times;</a>\n<figure><img src=\"");
  appendHref(out, big);
  out.append("\" alt=\"");
  appendHtmlEscaped(out, p.inputName);
  out.append("\" loading=\"lazy\" decoding=\"async\"><figcaption>");
  appendHtmlEscaped(out, p.inputName);
  if (!p.captured.empty()) {
    out.append(" &middot; ");
    appendHtmlEscaped(out, readableTime(p.captured));
  }
  out.append(" &middot; ");
  out.append(std::to_string(viewable));
  out.append(" of ");
  out.append(std::to_string(ofViewable));
  out.append("</figcaption></figure>\n");
  for (std::size_t i = index; i-- > 0;) {
    if (!hasView(page.photos[i])) continue;
    out.append("<a class=\"step prev\" href=\"");
    appendViewHref(out, i, number);
    out.append("\" title=\"Previous photo\">&#8249;<span> Previous</span></a>\n");
    break;
  }
  for (std::size_t i = index + 1; i < page.photos.size(); ++i) {
    if (!hasView(page.photos[i])) continue;
    out.append("<a class=\"step next\" href=\"");
    appendViewHref(out, i, number);
    out.append("\" title=\"Next photo\"><span>Next </span>&#8250;</a>\n");
    break;
  }
  out.append("</div>\n");
}

// ---- Record -------------------------------------------------------------------

// A value in `scale` parts with at most one decimal, the way a setting is
// written: 560 in hundredths is "5.6", 1100 is "11", 250 is "2.5".
std::string shortDecimal(std::int64_t value, std::int64_t scale) {
  std::string out;
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  // Tenths, rounded half up.
  const std::int64_t tenths = (value * 10 + scale / 2) / scale;
  out.append(std::to_string(tenths / 10));
  if (tenths % 10 != 0) {
    out.push_back('.');
    out.append(std::to_string(tenths % 10));
  }
  return out;
}

// A shutter speed in thousandths of a second, as photographers write it:
// "1/125 s" below a second, "2 s" or "1.5 s" from one on.
std::string shutterText(std::uint32_t thousandths) {
  if (thousandths == 0) return "0 s";
  if (thousandths >= 1000) return shortDecimal(thousandths, 1000) + " s";
  const std::uint32_t denominator = (2000 + thousandths) / (2 * thousandths);  // 1000 / t, rounded
  return "1/" + std::to_string(denominator) + " s";
}

std::string codeText(const ReportRow& row, const ImageInfo& info) {
  std::string value = row.notation == Notation::hex ? "code 0x" : "code ";
  appendReportValue(value, row, info, false);
  return value;
}

constexpr const ReportRow* kDateRow = reportRowOf("date");
constexpr const ReportRow* kTimeRow = reportRowOf("time");
constexpr const ReportRow* kVendorRow = reportRowOf("vendorName");
constexpr const ReportRow* kModelRow = reportRowOf("productName");
constexpr const ReportRow* kWidthRow = reportRowOf("imageWidth");
constexpr const ReportRow* kHeightRow = reportRowOf("imageHeight");
constexpr const ReportRow* kExposureModeRow = reportRowOf("exposureMode");
constexpr const ReportRow* kStrobeModeRow = reportRowOf("strobeMode");
constexpr const ReportRow* kWhiteBalanceRow = reportRowOf("whiteBalanceMode");

struct SettingSource {
  std::string_view label;
  std::string_view source;
};

// The settings of a card and the report keys they come from, in the card's order.
constexpr SettingSource kSettingSources[] = {
    {"Shutter speed", "imageInfo.shutterSpeed"},
    {"Aperture", "imageInfo.fNumber"},
    {"Focal length", "imageInfo.zoomPosition"},
    {"Focus distance", "imageInfo.focusDistance"},
    {"Exposure comp.", "imageInfo.exposureComp"},
    {"Exposure mode", "imageInfo.exposureMode"},
    {"Strobe mode", "imageInfo.strobeMode"},
    {"White balance", "imageInfo.whiteBalanceMode"},
    {"Image size", "imageInfo.imageWidth, imageInfo.imageHeight"},
};

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string_view gallerySettingSource(std::string_view label) {
  for (const SettingSource& s : kSettingSources) {
    if (s.label == label) return s.source;
  }
  return {};
}

std::string galleryPageName(std::size_t number) {
  if (number <= 1) return std::string(kGalleryPageName);
  return "index-" + std::to_string(number) + ".html";
}

std::size_t galleryPageNumber(std::string_view name) {
  if (name == kGalleryPageName) return 1;
  constexpr std::string_view kFront = "index-";
  constexpr std::string_view kBack = ".html";
  if (name.size() <= kFront.size() + kBack.size() || !name.starts_with(kFront) || !name.ends_with(kBack)) return 0;
  const std::string_view digits = name.substr(kFront.size(), name.size() - kFront.size() - kBack.size());
  if (digits.size() > 9 || digits.front() == '0') return 0;
  std::size_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n >= 2 ? n : 0;
}

bool isGalleryPage(std::string_view head) {
  // Every page begins with kHead, whose marker lies within its first few
  // hundred bytes.
  return head.starts_with("<!DOCTYPE html>") && head.substr(0, 1024).find(kGalleryMarker) != std::string_view::npos;
}

std::string readableTime(std::string_view captured) {
  // "YYYY-MM-DDTHH:MM:SS", as isoDateTime writes it.
  const auto digits = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (captured[i] < '0' || captured[i] > '9') return -1;
      v = v * 10 + (captured[i] - '0');
    }
    return v;
  };
  if (captured.size() != 19 || captured[4] != '-' || captured[7] != '-' || captured[10] != 'T' ||
      captured[13] != ':' || captured[16] != ':') {
    return std::string(captured);
  }
  const int month = digits(5, 2);
  const int day = digits(8, 2);
  if (digits(0, 4) < 0 || month < 1 || month > 12 || day < 1) return std::string(captured);
  std::string out = std::to_string(day);
  out.push_back(' ');
  out.append(kMonths[month - 1]);
  out.push_back(' ');
  out.append(captured.substr(0, 4));
  out.append(", ");
  out.append(captured.substr(11));
  return out;
}

std::string linkToInput(std::string_view folderPath, std::string_view inputPath) {
  // Segments split at '/', and at '\\' in a Windows path ("C:\\..." or "\\\\server\\...").
  const auto windows = [](std::string_view p) {
    return (p.size() >= 2 && p[1] == ':') || p.starts_with("\\\\");
  };
  const auto split = [&](std::string_view p) {
    std::vector<std::string_view> parts;
    const bool backslash = windows(p);
    std::size_t from = 0;
    for (std::size_t i = 0; i <= p.size(); ++i) {
      if (i == p.size() || p[i] == '/' || (backslash && p[i] == '\\')) {
        if (i > from) parts.push_back(p.substr(from, i - from));
        from = i + 1;
      }
    }
    return parts;
  };
  const std::vector<std::string_view> to = split(inputPath);
  std::string out;
  if (!folderPath.empty() && windows(folderPath) == windows(inputPath)) {
    const std::vector<std::string_view> from = split(folderPath);
    // A Windows path's first segment is its root: a drive, or a server and share.
    const std::size_t root = windows(inputPath) ? (inputPath.starts_with("\\\\") ? 2 : 1) : 0;
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    if (common >= root && common < to.size()) {
      for (std::size_t i = common; i < from.size(); ++i) out.append("../");
      for (std::size_t i = common; i < to.size(); ++i) {
        if (i > common) out.push_back('/');
        appendUriPathSegment(out, to[i]);
      }
      return out;
    }
  }
  out.append(windows(inputPath) && !inputPath.starts_with("\\\\") ? "file:///" : "file://");
  if (!windows(inputPath)) out.push_back('/');
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (i > 0) out.push_back('/');
    // A drive keeps its colon: "file:///C:/...".
    if (i == 0 && windows(inputPath) && to[0].size() == 2 && to[0][1] == ':') out.append(to[0]);
    else appendUriPathSegment(out, to[i]);
  }
  return out;
}

void appendHtmlEscaped(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&#39;"); break;
        default:
          if (isForbiddenAscii(c)) out.append(kReplacementCharacter);
          else out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t n = utf8Sequence(bytes, i, bad);
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
    if (n == 0 || c1) {
      out.append(kReplacementCharacter);
      i += n == 0 ? bad : n;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
}

void appendUriPathSegment(std::string& out, std::string_view bytes) {
  constexpr std::string_view kKept = "-._~!$&'()*+,;=@";
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
}

void sortGalleryPhotos(std::vector<GalleryPhoto>& photos) {
  std::stable_sort(photos.begin(), photos.end(), [](const GalleryPhoto& a, const GalleryPhoto& b) {
    if (a.captured.empty() != b.captured.empty()) return b.captured.empty();
    if (a.captured != b.captured) return a.captured < b.captured;  // ISO 8601 sorts as text
    if (a.inputName != b.inputName) return a.inputName < b.inputName;
    return a.stem < b.stem;
  });
}

namespace {

// Page `number` of `page`; `viewableBefore` views are on the pages before it.
std::string renderPage(const GalleryPage& page, std::size_t number, const FolderCounts& counts,
                       std::size_t viewableBefore) {
  const std::size_t count = galleryPageCount(page.photos.size());
  const std::size_t first = std::min((number - 1) * kGalleryPageSize, page.photos.size());
  const std::size_t end = std::min(first + kGalleryPageSize, page.photos.size());

  std::string out;
  out.reserve(8192 + 3072 * (end - first));
  out.append(kHead);
  out.append("<title>");
  if (page.trail.empty()) {
    out.append("Photos");
  } else {
    for (std::size_t i = 0; i < page.trail.size(); ++i) {
      if (i > 0) out.push_back('/');
      appendHtmlEscaped(out, page.trail[i]);
    }
  }
  if (count > 1) {
    out.append(" &middot; page ");
    out.append(std::to_string(number));
    out.append(" of ");
    out.append(std::to_string(count));
  }
  out.append("</title>\n");
  out.append(kStyleHead).append(kCardsCss).append(kStyleTail);
  out.append("</head>\n<body>\n<header>\n");
  appendTrail(out, page.trail);
  out.append("<h1>");
  if (page.trail.empty()) out.append("Photos");
  else appendHtmlEscaped(out, page.trail.back());
  out.append("</h1>\n");
  appendSummary(out, page, counts, first, end);
  appendPager(out, number, count);
  out.append("</header>\n<main>\n");
  if (number == 1) appendFolders(out, page.folders);

  if (first < end) {
    out.append("<ul class=\"grid\">\n");
    for (std::size_t i = first; i < end; ++i) appendPhoto(out, page, page.photos[i], i + 1);
    out.append("</ul>\n");
    std::size_t viewable = viewableBefore;
    for (std::size_t i = first; i < end; ++i) {
      if (hasView(page.photos[i])) appendView(out, page, i, number, ++viewable, counts.viewable);
    }
  }
  out.append("</main>\n<footer>");
  appendPager(out, number, count);
  out.append("<p>In order of capture: the time the camera&#39;s EXIF gives, with the camera&#39;s own date and "
             "time beside it. Select a picture to see it large; Back or &times; closes it.</p></footer>\n"
             "</body>\n</html>\n");
  return out;
}

}  // namespace

std::string renderGalleryPage(const GalleryPage& page, std::size_t number) {
  number = std::clamp<std::size_t>(number, 1, galleryPageCount(page.photos.size()));
  const std::size_t first = std::min((number - 1) * kGalleryPageSize, page.photos.size());
  const auto before = std::count_if(page.photos.begin(), page.photos.begin() + static_cast<std::ptrdiff_t>(first), hasView);
  return renderPage(page, number, countsOf(page), static_cast<std::size_t>(before));
}

void renderGalleryPages(const GalleryPage& page, const std::function<void(std::size_t, const std::string&)>& each) {
  const FolderCounts counts = countsOf(page);
  const std::size_t count = galleryPageCount(page.photos.size());
  std::size_t viewableBefore = 0;
  for (std::size_t number = 1; number <= count; ++number) {
    each(number, renderPage(page, number, counts, viewableBefore));
    const std::size_t first = (number - 1) * kGalleryPageSize;
    const std::size_t end = std::min(first + kGalleryPageSize, page.photos.size());
    for (std::size_t i = first; i < end; ++i) viewableBefore += hasView(page.photos[i]) ? 1u : 0u;
  }
}

void describeRecord(const ImageInfo& info, GalleryPhoto& photo) {
  photo.hasRecord = true;
  photo.date = reportValue(*kDateRow, info);
  photo.time = reportValue(*kTimeRow, info);
  photo.vendor = reportValue(*kVendorRow, info);
  photo.model = reportValue(*kModelRow, info);
  photo.settings.clear();
  // The record gives each number's scale, not its unit: shutter speeds are
  // taken as seconds, the zoom position as the focal length in millimetres
  // and the focus distance in metres, as the cameras' values read. Its mode
  // codes have no meaning given, so they are shown as codes.
  std::string compensation = info.exposureComp > 0 ? "+" : "";
  compensation.append(shortDecimal(info.exposureComp, 100));
  compensation.append(" EV");
  std::string size = reportValue(*kWidthRow, info);
  size.append(" \xC3\x97 ");  // U+00D7 MULTIPLICATION SIGN
  appendReportValue(size, *kHeightRow, info, false);
  const std::string values[] = {
      shutterText(info.shutterSpeed),
      "f/" + shortDecimal(info.fNumber, 100),
      shortDecimal(info.zoomPosition, 100) + " mm",
      shortDecimal(info.focusDistance, 100) + " m",
      std::move(compensation),
      codeText(*kExposureModeRow, info),
      codeText(*kStrobeModeRow, info),
      codeText(*kWhiteBalanceRow, info),
      std::move(size),
  };
  static_assert(std::size(values) == std::size(kSettingSources));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    photo.settings.push_back({std::string(kSettingSources[i].label), kSettingSources[i].source, values[i]});
  }
}

GalleryPhoto galleryPhoto(const DigitaImage& image, std::string_view inputName, GalleryOutputs outputs) {
  GalleryPhoto photo;
  photo.inputName = inputName;
  photo.stem = stemOf(inputName);
  photo.outputs = std::move(outputs);
  std::optional<CaptureTime> captured;
  if (image.getCaptureTime(captured) == RESULT_OK && captured) photo.captured = isoDateTime(*captured);
  ImageInfo info;
  if (image.getImageInfo(info) == RESULT_OK) describeRecord(info, photo);
  return photo;
}

GalleryPhoto galleryFailure(std::string_view inputName, ResultCode code) {
  GalleryPhoto photo;
  photo.inputName = inputName;
  photo.stem = stemOf(inputName);
  photo.failure = resultMessage(code);
  return photo;
}

}  // namespace lumquist
