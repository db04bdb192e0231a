#pragma once

// The gallery pages of one output folder: self-contained HTML documents
// (inline CSS, no script, nothing fetched from elsewhere) that show the
// photos of the folder as cards, kGalleryPageSize a page, in capture-time
// order: the screen nail, opening a large view of the picture on the same
// page (a :target panel that steps to the previous and next photo), when it
// was taken, the camera, a few settings from its image-info record, links to
// the extracted image, the original photo and the report, and its sound note.
//
// The page is plain data, filled by the caller and rendered a page a call.
// Every string in it that came from a file or a file name is raw bytes: the
// renderer escapes it for HTML, replacing invalid UTF-8 with U+FFFD, and
// percent-encodes it where it becomes part of a link.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/result_code.h>

namespace lumquist {

class DigitaImage;
struct ImageInfo;

// The name of the first page in each folder; page n > 1 is "index-n.html".
inline constexpr std::string_view kGalleryPageName = "index.html";
// Cards a page: a page a browser opens at once, whatever the folder holds.
inline constexpr std::size_t kGalleryPageSize = 500;

// The name of page `number` (from 1).
std::string galleryPageName(std::size_t number);
// The number of the page `name` names ("index-7.html": 7), or 0 for a name
// that is no page's; "index.html" is 1.
std::size_t galleryPageNumber(std::string_view name);
// The pages of a folder of `cards`: at least one.
constexpr std::size_t galleryPageCount(std::size_t cards) {
  return cards <= kGalleryPageSize ? 1 : (cards + kGalleryPageSize - 1) / kGalleryPageSize;
}

// The line in the head of every page lumquist makes: a page that holds it
// near its start is lumquist's own, to be replaced or removed; any other
// index.html is never touched.
inline constexpr std::string_view kGalleryMarker = "<meta name=\"generator\" content=\"lumquist\">";
// Whether `head`, the first bytes of a file, are those of a page lumquist made.
bool isGalleryPage(std::string_view head);

// The outputs written for one photo, as names relative to the page's folder
// (in practice the output's base name); an empty name was not written.
struct GalleryOutputs {
  std::string primaryImage;  // "_p.jpg": the screen nail links to it
  std::string screenNail;    // "_s.jpg": the card's picture
  std::string thumbnailPng;  // "_t.png": the picture when there is no screen nail
  std::string report;        // ".txt", ".properties" or ".json"
  std::string sound;         // ".wav": an audio player
};

// One value a photographer reads first, as people write it ("1/125 s",
// "f/5.6"); a code the record gives no meaning for is shown as the code.
struct GallerySetting {
  std::string label;        // what the card calls it
  std::string_view source;  // the report key(s) it comes from, shown on hover: static text, or empty
  std::string value;
};

struct GalleryPhoto {
  std::string inputName;  // the input file's base name, as the file system gave it
  std::string stem;       // the stem of its outputs
  // The input's absolute path, for the card's link to the original; empty:
  // not known.
  std::string inputPath;
  // When it was taken, from its EXIF: "1999-01-27T12:13:14"; empty: not known.
  std::string captured;
  // The load failure's message; a photo with one is shown with its reason
  // only, and nothing below is looked at.
  std::string failure;
  GalleryOutputs outputs;
  bool hasRecord = false;  // whether the image-info record could be read
  // From the record: the camera's own date and time strings, as the report
  // prints them, and the names.
  std::string date;    // "99/04/12"
  std::string time;    // "14:30:05"
  std::string vendor;  // vendorName
  std::string model;   // productName
  std::vector<GallerySetting> settings;
  std::string note;  // the page's own words about the card, shown below the record; empty: none
};

// A child folder on a parent's page: the photos of it and of the folders
// below it, and when the first and the last of them were taken.
struct GalleryFolder {
  std::string name;  // one path segment
  std::size_t photos = 0;
  std::string first;  // captured, as GalleryPhoto has it; empty: none known
  std::string last;
};

struct GalleryPage {
  // The folders from the gallery's top folder down to this one, display names
  // only; each folder before the last has a page of its own, reached by
  // "../" steps. Empty or one name: a top folder with no parent.
  std::vector<std::string> trail;
  // Child folders that have a page of their own, in byte order of names.
  std::vector<GalleryFolder> folders;
  // Every photo and failed file of the folder, in the order shown
  // (sortGalleryPhotos); each page shows its share.
  std::vector<GalleryPhoto> photos;
  // The folder's absolute path, from which links to the originals are made
  // relative; empty: they are absolute file: URIs.
  std::string folderPath;
};

// Capture time first, earlier first; photos with equal or no capture times
// by input name, then stem (those with none after those with one).
void sortGalleryPhotos(std::vector<GalleryPhoto>& photos);

// Page `number` (from 1, at most galleryPageCount(photos)) of the folder.
// It never fails, save for running out of memory; the same page always
// gives the same bytes.
std::string renderGalleryPage(const GalleryPage& page, std::size_t number = 1);
// Every page of the folder in turn, `each(number, html)`, at the cost of one
// look at the whole folder rather than one a page; the same bytes as
// renderGalleryPage gives.
void renderGalleryPages(const GalleryPage& page, const std::function<void(std::size_t, const std::string&)>& each);

// "27 Jan 1999, 12:13:14" for "1999-01-27T12:13:14"; the text as it is
// when it is no such time.
std::string readableTime(std::string_view captured);

// The link from the folder at `folderPath` to the file at `inputPath`, both
// absolute: a relative reference when the two share a root, otherwise a
// file: URI; each segment percent-encoded, not yet HTML-escaped.
std::string linkToInput(std::string_view folderPath, std::string_view inputPath);

// The report key(s) behind a setting the card calls `label`; empty for none.
std::string_view gallerySettingSource(std::string_view label);

// The record's facts in `photo`: date, time, vendor, model and the settings
// row, as people write them; sets hasRecord.
void describeRecord(const ImageInfo& info, GalleryPhoto& photo);

// The card of a photo that was loaded: names, outputs, and the record's facts
// when getImageInfo succeeds (otherwise hasRecord stays false).
GalleryPhoto galleryPhoto(const DigitaImage& image, std::string_view inputName, GalleryOutputs outputs);

// The card of a file whose load failed with `code`: its result message.
GalleryPhoto galleryFailure(std::string_view inputName, ResultCode code);

// Appends `bytes` as HTML text that is also safe inside a double- or
// single-quoted attribute: & < > " ' become character references, every
// ill-formed UTF-8 sequence becomes U+FFFD (one per maximal subpart, as
// browsers decode), and so does every control character HTML does not
// allow in text (C0 but TAB, LF and CR; DEL; C1).
void appendHtmlEscaped(std::string& out, std::string_view bytes);

// Appends `bytes` as one path segment of a relative URI reference (RFC 3986,
// section 3.3): unreserved characters, sub-delims and "@" stay; every other
// byte, ":" included (it would read as a scheme in a first segment), becomes
// %XX with upper-case hex digits. The result still needs HTML escaping for
// the "&" and "'" it may hold.
void appendUriPathSegment(std::string& out, std::string_view bytes);

}  // namespace lumquist
