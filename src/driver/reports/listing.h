#pragma once

// The listing (--list): one line per file saying what it holds, written
// nowhere but standard output.
//
// Text form, fields separated by a TAB, each after the first "key=value",
// always the same keys in the same order, "-" for a part the file lacks:
//   PATH  primaryBytes=N  screenNail=WxH  screenNailBytes=N
//         thumbnail=WxH  thumbnailColourModel=M  thumbnailBytes=N
//         soundBytes=N  audioInfo=N  vendor=T  model=T  date=YY/MM/DD  time=HH:MM:SS
//         captured=YYYY-MM-DDTHH:MM:SS
// and, only when the primary image does not end with FF D9, a last field
//   warning=primary image does not end with the end-of-image marker FF D9
// A file that cannot be listed gives "PATH  error=MESSAGE". M is "RGB",
// "YCbCr", or the PhotometricInterpretation value in decimal; date and time
// are written as the image-info report writes them (the camera's own form),
// captured is the EXIF's DateTimeOriginal in ISO 8601 without a zone. So that a line stays one
// line of TAB-separated fields, every control byte (0x00 to 0x1F, 0x7F) of
// the path and of the record's texts is written as '?'; all other bytes as
// they are.
//
// JSON Lines form: one compact object per line, the keys in this order:
//   file, error, primaryBytes, primaryEndsWithEoi, screenNailWidth,
//   screenNailHeight, screenNailBytes, thumbnailWidth, thumbnailHeight,
//   thumbnailColourModel, thumbnailBytes, soundBytes, audioInfo, vendor,
//   model, date, time, captured
// "file" is the path as given and every text is a JSON string (any byte
// sequence that is not valid UTF-8 replaced by U+FFFD); sizes, dimensions and
// the audio-info value are numbers; primaryEndsWithEoi is a boolean;
// "error" is null, or the message when the file cannot be listed, and then
// every other key but "file" is null; a part the file lacks is null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <lumquist/container/capture_time.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

class DigitaImage;

struct ListedPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t bytes = 0;
};

struct ListedCamera {
  std::string vendor;  // the record's texts up to their NUL, bytes unchanged
  std::string model;
  std::string date;    // as the report writes them
  std::string time;
};

// What one loaded file holds. A part is absent when its extraction fails,
// for whatever reason.
struct ListingFacts {
  std::uint64_t primaryBytes = 0;
  bool primaryEndsWithEoi = false;
  std::optional<ListedPicture> screenNail;
  std::optional<ListedPicture> thumbnail;          // bytes: the strip, as the thumbnail output holds it
  std::optional<std::uint16_t> thumbnailPhotometric;  // only with a thumbnail whose IFD1 gives one
  std::optional<std::uint64_t> soundBytes;         // only when the image has a sound note
  std::optional<std::int32_t> audioInfo;
  std::optional<ListedCamera> camera;              // absent when the record cannot be read
  std::optional<CaptureTime> captured;             // the EXIF's DateTimeOriginal
};

enum class ListingForm { text, jsonLines };

// The primary image's length and whether it ends with FF D9, without reading
// its body. Returns 0, ERR_NOT_LOADED, or ERR_BAD_READ when the file changed
// since load; the outputs are written only on success.
ResultCode primaryImageFacts(const DigitaImage& image, std::uint64_t& length, bool& endsWithEoi);

// Gathers the facts of a loaded image. Returns 0, or ERR_NOT_LOADED; `facts`
// is written only on success.
ResultCode gatherListing(const DigitaImage& image, ListingFacts& facts);

// Appends the line, with its line end, of a file that was listed.
void appendListing(std::string& out, ListingForm form, std::string_view path, const ListingFacts& facts);

// Appends the line of a file that could not be listed: `message` is its load
// failure's message (resultMessage) or a folder item's problem (folderProblem).
void appendListingFailure(std::string& out, ListingForm form, std::string_view path, std::string_view message);

}  // namespace lumquist
