#include "driver/gallery/gallery.h"

#include <algorithm>
#include <numeric>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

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

constexpr std::string_view kStyle = R"(<style>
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
.grid{list-style:none;margin:0;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(min(17rem,100%),1fr));gap:clamp(.75rem,2vw,1.25rem)}
.card{display:flex;flex-direction:column;min-width:0;background:var(--card);border:1px solid var(--line);border-radius:12px;overflow:hidden;box-shadow:0 1px 2px rgba(40,35,25,.06)}
.frame{display:flex;align-items:center;justify-content:center;aspect-ratio:4/3;background:var(--frame);text-decoration:none;color:var(--muted)}
.frame img{display:block;width:100%;height:100%;object-fit:contain}
.frame span{padding:1rem;text-align:center;font-size:.9rem}
.info{display:flex;flex-direction:column;gap:.35rem;padding:.8rem 1rem 1rem;flex:1}
.name{margin:0;font-size:1.05rem;line-height:1.3;overflow-wrap:anywhere}
.when{margin:0;font-variant-numeric:tabular-nums}
.when .time{color:var(--muted);margin-left:.4rem}
.camera{margin:0;color:var(--muted);overflow-wrap:anywhere}
.settings{display:grid;grid-template-columns:auto 1fr;gap:.15rem .9rem;margin:.35rem 0 0;padding:.6rem 0 0;border-top:1px solid var(--line);font-size:.875rem}
.settings dt{color:var(--muted)}
.settings dd{margin:0;font-variant-numeric:tabular-nums;overflow-wrap:anywhere}
.sound{margin:.35rem 0 0}
.sound span{display:block;font-size:.8rem;color:var(--muted);margin-bottom:.15rem}
audio{display:block;width:100%;height:2.5rem}
.links{margin:auto 0 0;padding-top:.5rem;display:flex;flex-wrap:wrap;gap:.4rem 1.1rem;font-size:.95rem}
.failed{border-color:var(--badline);background:var(--badpaper)}
.failed .frame{background:repeating-linear-gradient(135deg,#f9e6e2 0 12px,var(--badpaper) 12px 24px);border-bottom:1px solid var(--badline);color:var(--bad);font-weight:600}
.reason{margin:0;color:var(--bad)}
.note{margin:0;font-size:.875rem;color:var(--muted);font-style:italic}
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

void appendSummary(std::string& out, const GalleryPage& page) {
  std::size_t photos = 0;
  std::size_t withSound = 0;
  for (const GalleryPhoto& p : page.photos) {
    if (!p.failure.empty()) continue;
    ++photos;
    if (!p.outputs.sound.empty()) ++withSound;
  }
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
  }
  out.append("</p>\n");
}

void appendFolders(std::string& out, std::vector<std::string> folders) {
  if (folders.empty()) return;
  std::sort(folders.begin(), folders.end());
  out.append("<nav class=\"folders\" aria-labelledby=\"folders\"><h2 id=\"folders\">Folders</h2><ul>\n");
  for (const std::string& folder : folders) {
    out.append("<li><a href=\"");
    appendHref(out, folder);
    out.push_back('/');
    out.append(kGalleryPageName);
    out.append("\">");
    appendHtmlEscaped(out, folder);
    out.append("</a></li>\n");
  }
  out.append("</ul></nav>\n");
}

// The card's picture: the screen nail, else the thumbnail, linked to the
// primary image when there is one.
void appendFrame(std::string& out, const GalleryPhoto& p) {
  const GalleryOutputs& o = p.outputs;
  const bool linked = !o.primaryImage.empty();
  if (linked) {
    out.append("<a class=\"frame\" href=\"");
    appendHref(out, o.primaryImage);
    out.append("\">");
  } else {
    out.append("<div class=\"frame\">");
  }
  const std::string& picture = !o.screenNail.empty() ? o.screenNail : o.thumbnailPng;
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

void appendPhoto(std::string& out, const GalleryPhoto& p) {
  if (!p.failure.empty()) {
    out.append("<li class=\"card failed\">\n<div class=\"frame\"><span>Could not be taken apart</span></div>\n");
    out.append("<div class=\"info\">\n<h2 class=\"name\">");
    appendHtmlEscaped(out, p.inputName);
    out.append("</h2>\n<p class=\"reason\">");
    appendHtmlEscaped(out, p.failure);
    out.append("</p>\n</div>\n</li>\n");
    return;
  }
  const GalleryOutputs& o = p.outputs;
  out.append("<li class=\"card\">\n");
  appendFrame(out, p);
  out.append("<div class=\"info\">\n<h2 class=\"name\">");
  appendHtmlEscaped(out, p.inputName);
  out.append("</h2>\n");
  if (p.hasRecord) {
    out.append("<p class=\"when\">");
    appendHtmlEscaped(out, p.date);
    out.append("<span class=\"time\">");
    appendHtmlEscaped(out, p.time);
    out.append("</span></p>\n<p class=\"camera\">");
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
  if (!o.primaryImage.empty() || !o.report.empty()) {
    out.append("<p class=\"links\">");
    if (!o.primaryImage.empty()) appendLink(out, o.primaryImage, "Full image");
    if (!o.report.empty()) appendLink(out, o.report, "Full report");
    out.append("</p>\n");
  }
  out.append("</div>\n</li>\n");
}

// ---- Record -------------------------------------------------------------------

// The settings of a card, each the report's value of one field. The record
// holds no focal length and no exposure time as such: it holds a zoom
// position and a shutter speed, and a strobe mode rather than a flash
// setting, so the labels say so.
struct SettingRow {
  std::string_view label;
  const ReportRow* row;
  std::string_view prefix;
};

constexpr SettingRow kSettingRows[] = {
    {"Shutter speed", reportRowOf("shutterSpeed"), ""},
    {"F number", reportRowOf("fNumber"), "f/"},
    {"Zoom position", reportRowOf("zoomPosition"), ""},
    {"Strobe mode", reportRowOf("strobeMode"), ""},
    {"White balance", reportRowOf("whiteBalanceMode"), ""},
};

constexpr const ReportRow* kDateRow = reportRowOf("date");
constexpr const ReportRow* kTimeRow = reportRowOf("time");
constexpr const ReportRow* kVendorRow = reportRowOf("vendorName");
constexpr const ReportRow* kModelRow = reportRowOf("productName");
constexpr const ReportRow* kWidthRow = reportRowOf("imageWidth");
constexpr const ReportRow* kHeightRow = reportRowOf("imageHeight");

}  // namespace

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

std::string renderGalleryPage(const GalleryPage& page) {
  std::string out;
  out.reserve(8192 + 2048 * page.photos.size());
  out.append(kHead);
  out.append("<title>");
  if (page.trail.empty()) {
    out.append("Photos");
  } else {
    for (std::size_t i = 0; i < page.trail.size(); ++i) {
      if (i > 0) out.append(" / ");
      appendHtmlEscaped(out, page.trail[i]);
    }
  }
  out.append("</title>\n");
  out.append(kStyle);
  out.append("</head>\n<body>\n<header>\n");
  appendTrail(out, page.trail);
  out.append("<h1>");
  if (page.trail.empty()) out.append("Photos");
  else appendHtmlEscaped(out, page.trail.back());
  out.append("</h1>\n");
  appendSummary(out, page);
  out.append("</header>\n<main>\n");
  appendFolders(out, page.folders);

  if (!page.photos.empty()) {
    std::vector<std::size_t> order(page.photos.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return page.photos[a].inputName < page.photos[b].inputName;
    });
    out.append("<ul class=\"grid\">\n");
    for (const std::size_t i : order) appendPhoto(out, page.photos[i]);
    out.append("</ul>\n");
  }
  out.append("</main>\n<footer><p>Dates and times as the camera recorded them. "
             "Each card links to the full image and the full report.</p></footer>\n</body>\n</html>\n");
  return out;
}

void describeRecord(const ImageInfo& info, GalleryPhoto& photo) {
  photo.hasRecord = true;
  photo.date = reportValue(*kDateRow, info);
  photo.time = reportValue(*kTimeRow, info);
  photo.vendor = reportValue(*kVendorRow, info);
  photo.model = reportValue(*kModelRow, info);
  photo.settings.clear();
  for (const SettingRow& s : kSettingRows) {
    std::string value(s.prefix);
    appendReportValue(value, *s.row, info, false);
    photo.settings.push_back({s.label, s.row->key, std::move(value)});
  }
  std::string size = reportValue(*kWidthRow, info);
  size.append(" \xC3\x97 ");  // U+00D7 MULTIPLICATION SIGN
  appendReportValue(size, *kHeightRow, info, false);
  photo.settings.push_back({"Image size", "imageInfo.imageWidth, imageInfo.imageHeight", std::move(size)});
}

GalleryPhoto galleryPhoto(const DigitaImage& image, std::string_view inputName, GalleryOutputs outputs) {
  GalleryPhoto photo;
  photo.inputName = inputName;
  photo.stem = stemOf(inputName);
  photo.outputs = std::move(outputs);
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
