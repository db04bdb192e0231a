#include "driver/reports/listing.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/audio.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>

#include "imageinfo/report_rows.h"
#include "imageinfo/report_values.h"

namespace lumquist {

namespace {

constexpr const ReportRow& kVendorRow = *reportRowOf("vendorName");
constexpr const ReportRow& kModelRow = *reportRowOf("productName");
constexpr const ReportRow& kDateRow = *reportRowOf("date");
constexpr const ReportRow& kTimeRow = *reportRowOf("time");

constexpr std::string_view kEoiWarning = "primary image does not end with the end-of-image marker FF D9";

// The note's length, walked as getAudio gathers it but without copying it.
std::optional<std::uint64_t> soundNoteBytes(ByteView block) {
  std::uint64_t total = 0;
  const ResultCode walked = forEachAudioChunk(block, [&total](ByteView chunk) {
    total += chunk.size();
    return RESULT_OK;
  });
  if (walked != RESULT_OK) return std::nullopt;
  return total;
}

std::string colourModelName(std::uint16_t photometric) {
  if (photometric == kPhotometricRgb) return "RGB";
  if (photometric == kPhotometricYcbcr) return "YCbCr";
  return std::to_string(photometric);
}

// ----- text form

// A line costs a few thousand instructions more than its system calls when
// every field goes through a temporary string; the listing of an archive
// runs this once a photo, so the fields are appended in place.

void appendClean(std::string& out, std::string_view text) {
  const std::size_t from = out.size();
  out.append(text);
  for (std::size_t i = from; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte < 0x20 || byte == 0x7F) out[i] = '?';
  }
}

void appendField(std::string& out, std::string_view key) {
  out.push_back('\t');
  out.append(key);
  out.push_back('=');
}

template <class Number>
void appendDecimal(std::string& out, Number value) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
}

template <class Number>
void appendNumberField(std::string& out, std::string_view key, const std::optional<Number>& value) {
  appendField(out, key);
  if (value) appendDecimal(out, *value);
  else out.push_back('-');
}

void appendTextField(std::string& out, std::string_view key, const std::string* value) {
  appendField(out, key);
  if (value) appendClean(out, *value);
  else out.push_back('-');
}

void appendSizeField(std::string& out, std::string_view key, const std::optional<ListedPicture>& picture) {
  appendField(out, key);
  if (!picture) {
    out.push_back('-');
    return;
  }
  appendDecimal(out, picture->width);
  out.push_back('x');
  appendDecimal(out, picture->height);
}

template <class Member>
auto part(const std::optional<ListedPicture>& picture, Member member) {
  using Value = std::remove_cvref_t<decltype(ListedPicture{}.*member)>;
  return picture ? std::optional<Value>((*picture).*member) : std::nullopt;
}

const std::string* cameraText(const ListingFacts& facts, std::string ListedCamera::*member) {
  return facts.camera ? &((*facts.camera).*member) : nullptr;
}

std::optional<std::string> colourModel(const ListingFacts& facts) {
  if (!facts.thumbnail || !facts.thumbnailPhotometric) return std::nullopt;
  return colourModelName(*facts.thumbnailPhotometric);
}

void appendTextListing(std::string& out, std::string_view path, const ListingFacts& facts) {
  appendClean(out, path);
  appendNumberField(out, "primaryBytes", std::optional(facts.primaryBytes));
  appendSizeField(out, "screenNail", facts.screenNail);
  appendNumberField(out, "screenNailBytes", part(facts.screenNail, &ListedPicture::bytes));
  appendSizeField(out, "thumbnail", facts.thumbnail);
  const std::optional<std::string> model = colourModel(facts);
  appendTextField(out, "thumbnailColourModel", model ? &*model : nullptr);
  appendNumberField(out, "thumbnailBytes", part(facts.thumbnail, &ListedPicture::bytes));
  appendNumberField(out, "soundBytes", facts.soundBytes);
  appendNumberField(out, "audioInfo", facts.audioInfo);
  appendTextField(out, "vendor", cameraText(facts, &ListedCamera::vendor));
  appendTextField(out, "model", cameraText(facts, &ListedCamera::model));
  appendTextField(out, "date", cameraText(facts, &ListedCamera::date));
  appendTextField(out, "time", cameraText(facts, &ListedCamera::time));
  appendField(out, "captured");
  if (facts.captured) out.append(isoDateTime(*facts.captured));
  else out.push_back('-');
  if (!facts.primaryEndsWithEoi) {
    appendField(out, "warning");
    out.append(kEoiWarning);
  }
  out.push_back('\n');
}

// ----- JSON Lines form

using Json = nlohmann::ordered_json;

template <class Value>
Json orNull(const std::optional<Value>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json orNull(const std::string* value) { return value ? Json(*value) : Json(nullptr); }

// Every key, null, so that a failure's object has the same keys in the same order.
Json emptyObject(std::string_view path) {
  Json object;
  object["file"] = std::string(path);
  for (const char* key : {"error", "primaryBytes", "primaryEndsWithEoi", "screenNailWidth", "screenNailHeight",
                          "screenNailBytes", "thumbnailWidth", "thumbnailHeight", "thumbnailColourModel",
                          "thumbnailBytes", "soundBytes", "audioInfo", "vendor", "model", "date", "time", "captured"}) {
    object[key] = nullptr;
  }
  return object;
}

void appendJsonLine(std::string& out, const Json& object) {
  out.append(object.dump(-1, ' ', false, Json::error_handler_t::replace));
  out.push_back('\n');
}

void appendJsonListing(std::string& out, std::string_view path, const ListingFacts& facts) {
  Json object = emptyObject(path);
  object["primaryBytes"] = facts.primaryBytes;
  object["primaryEndsWithEoi"] = facts.primaryEndsWithEoi;
  object["screenNailWidth"] = orNull(part(facts.screenNail, &ListedPicture::width));
  object["screenNailHeight"] = orNull(part(facts.screenNail, &ListedPicture::height));
  object["screenNailBytes"] = orNull(part(facts.screenNail, &ListedPicture::bytes));
  object["thumbnailWidth"] = orNull(part(facts.thumbnail, &ListedPicture::width));
  object["thumbnailHeight"] = orNull(part(facts.thumbnail, &ListedPicture::height));
  object["thumbnailColourModel"] = orNull(colourModel(facts));
  object["thumbnailBytes"] = orNull(part(facts.thumbnail, &ListedPicture::bytes));
  object["soundBytes"] = orNull(facts.soundBytes);
  object["audioInfo"] = orNull(facts.audioInfo);
  object["vendor"] = orNull(cameraText(facts, &ListedCamera::vendor));
  object["model"] = orNull(cameraText(facts, &ListedCamera::model));
  object["date"] = orNull(cameraText(facts, &ListedCamera::date));
  object["time"] = orNull(cameraText(facts, &ListedCamera::time));
  if (facts.captured) object["captured"] = isoDateTime(*facts.captured);
  appendJsonLine(out, object);
}

}  // namespace

ResultCode primaryImageFacts(const DigitaImage& image, std::uint64_t& length, bool& endsWithEoi) {
  // Neither answer reads the body of the primary image.
  bool ends = false;
  if (const ResultCode rc = image.primaryImageEndsWithEoi(ends); rc != RESULT_OK) return rc;
  length = image.primaryImageLength();
  endsWithEoi = ends;
  return RESULT_OK;
}

ResultCode gatherListing(const DigitaImage& image, ListingFacts& facts) {
  ListingFacts found;
  if (const ResultCode rc = primaryImageFacts(image, found.primaryBytes, found.primaryEndsWithEoi); rc != RESULT_OK) {
    return rc;
  }
  const ByteView block = image.markerBlock();
  if (ScreenNailLocation nail; locateScreenNail(block, nail) == RESULT_OK) {
    found.screenNail = ListedPicture{nail.width, nail.height, nail.jpeg.size()};
  }
  if (ThumbnailLocation thumbnail; locateThumbnail(block, thumbnail) == RESULT_OK) {
    found.thumbnail = ListedPicture{thumbnail.width, thumbnail.height, thumbnail.strip.size()};
    found.thumbnailPhotometric = thumbnail.photometric;
  }
  if (image.hasAudio()) found.soundBytes = soundNoteBytes(block);
  if (std::int32_t value = 0; getAudioInfo(block, value) == RESULT_OK) found.audioInfo = value;
  if (ImageInfo info; image.getImageInfo(info) == RESULT_OK) {
    found.camera = ListedCamera{reportValue(kVendorRow, info), reportValue(kModelRow, info),
                                reportValue(kDateRow, info), reportValue(kTimeRow, info)};
  }
  if (image.getCaptureTime(found.captured) != RESULT_OK) found.captured.reset();
  facts = std::move(found);
  return RESULT_OK;
}

void appendListing(std::string& out, ListingForm form, std::string_view path, const ListingFacts& facts) {
  if (form == ListingForm::jsonLines) appendJsonListing(out, path, facts);
  else appendTextListing(out, path, facts);
}

void appendListingFailure(std::string& out, ListingForm form, std::string_view path, std::string_view message) {
  if (form == ListingForm::jsonLines) {
    Json object = emptyObject(path);
    object["error"] = std::string(message);
    appendJsonLine(out, object);
    return;
  }
  appendClean(out, path);
  appendField(out, "error");
  appendClean(out, message);
  out.push_back('\n');
}

}  // namespace lumquist
