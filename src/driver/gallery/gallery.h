#pragma once

// The gallery page of one output folder: a single self-contained HTML
// document (inline CSS, no script, nothing fetched from elsewhere, relative
// links only) that shows each photo of the folder as a card, with its screen
// nail linking to the primary image, when it was taken, the camera, a few
// settings from its image-info record, its report and its sound note.
//
// The page is plain data, filled by the caller and rendered in one call.
// Every string in it that came from a file or a file name is raw bytes: the
// renderer escapes it for HTML, replacing invalid UTF-8 with U+FFFD, and
// percent-encodes it where it becomes part of a link.

#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/result_code.h>

namespace lumquist {

class DigitaImage;
struct ImageInfo;

// The name of the page in each folder.
inline constexpr std::string_view kGalleryPageName = "index.html";

// The outputs written for one photo, as names relative to the page's folder
// (in practice the output's base name); an empty name was not written.
struct GalleryOutputs {
  std::string primaryImage;  // "_p.jpg": the screen nail links to it
  std::string screenNail;    // "_s.jpg": the card's picture
  std::string thumbnailPng;  // "_t.png": the picture when there is no screen nail
  std::string report;        // ".txt", ".properties" or ".json"
  std::string sound;         // ".wav": an audio player
};

// One value a photographer reads first, as the report prints it.
struct GallerySetting {
  std::string_view label;   // what the card calls it
  std::string_view source;  // the report key(s) it comes from, shown on hover
  std::string value;
};

struct GalleryPhoto {
  std::string inputName;  // the input file's base name, as the file system gave it
  std::string stem;       // the stem of its outputs
  // The load failure's message; a photo with one is shown with its reason
  // only, and nothing below is looked at.
  std::string failure;
  GalleryOutputs outputs;
  bool hasRecord = false;  // whether the image-info record could be read
  // From the record, each as the report prints it.
  std::string date;    // "99/04/12"
  std::string time;    // "14:30:05"
  std::string vendor;  // vendorName
  std::string model;   // productName
  std::vector<GallerySetting> settings;
  std::string note;  // the page's own words about the card, shown below the record; empty: none
};

struct GalleryPage {
  // The folders from the gallery's top folder down to this one, display names
  // only; each folder before the last has a page of its own, reached by
  // "../" steps. Empty or one name: a top folder with no parent.
  std::vector<std::string> trail;
  // Child folders (one path segment each) that have a page of their own.
  std::vector<std::string> folders;
  // Photos and failed files; shown in byte order of their input names.
  std::vector<GalleryPhoto> photos;
};

// The whole page. It never fails, save for running out of memory; the same
// page always gives the same bytes.
std::string renderGalleryPage(const GalleryPage& page);

// The record's facts in `photo`: date, time, vendor, model and the settings
// row; sets hasRecord.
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
