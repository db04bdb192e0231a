/*
 * Exposes a photo decoder through C functions built around one handle. lq_load parses the bytes
 * and records the outcome, lq_get selects or builds one part, and lq_data and lq_size then
 * describe the result. Parts are views rather than copies, so the handle also keeps the buffers
 * behind them. Each lq_get drops the previous part before making the next.
 */
#include "lumquist_wasm.h"

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <lumquist/container/result_messages.h>
#include <lumquist/image/digita_image.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/thumbnail_png.h>

#include "driver/outputs/thumbnail_png_messages.h"
#include "driver/reports/listing.h"

struct lq_image {
  lumquist::DigitaImage photo;
  std::string name;
  // Before the first lq_load this makes photo parts fail with a proper code, and a listing shows
  // that code's message.
  lumquist::ResultCode loadCode = lumquist::ERR_NOT_LOADED;
  // The part handed out: a view into the photo, or into `owned`.
  lumquist::ByteView part;
  std::vector<std::uint8_t> owned;
  std::string text;
  std::string message;
};

namespace {

using namespace lumquist;

ByteView viewOf(const std::string& text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

ResultCode report(lq_image& image, ReportForm form) {
  ImageInfo info;
  if (const ResultCode rc = image.photo.getImageInfo(info); rc != RESULT_OK) return rc;
  std::optional<CaptureTime> captured;
  // Only the JSON form asks for the capture time. The call's result is not checked, so it cannot
  // fail the report.
  if (form == ReportForm::json) image.photo.getCaptureTime(captured);
  image.text = formatImageInfo(info, form, captured);
  // The view points into image.text, which must stay unchanged while the part is in use.
  image.part = viewOf(image.text);
  return RESULT_OK;
}

ResultCode thumbnailPng(lq_image& image) {
  ThumbnailLocation found;
  if (const ResultCode rc = locateThumbnail(image.photo.markerBlock(), found); rc != RESULT_OK) return rc;
  if (const ResultCode rc = encodeThumbnailPng(found, image.owned); rc != RESULT_OK) {
    // Sets the specific reason here; lq_get fills in the general message only when this is still
    // empty.
    if (rc == ERR_BAD_DATA_FORMAT) image.message = thumbnailPngFaultMessage(thumbnailPngFault(found));
    return rc;
  }
  image.part = ByteView(image.owned);
  return RESULT_OK;
}

// As the program lists a file: its facts, or its load failure's message.
ResultCode listing(lq_image& image, ListingForm form) {
  ResultCode code = image.loadCode;
  ListingFacts facts;
  if (code == RESULT_OK) code = gatherListing(image.photo, facts);
  if (code == RESULT_OK) {
    // Appends, so it relies on lq_get having emptied the text first.
    appendListing(image.text, form, image.name, facts);
  } else {
    appendListingFailure(image.text, form, image.name, resultMessage(code));
  }
  image.part = viewOf(image.text);
  return RESULT_OK;
}

ResultCode part(lq_image& image, int which) {
  std::int32_t height = 0;
  std::int32_t width = 0;
  // Listings come before the load check because a photo that failed to load still has one. The
  // other parts return the load code instead.
  switch (which) {
    case LQ_LISTING_TEXT: return listing(image, ListingForm::text);
    case LQ_LISTING_JSON: return listing(image, ListingForm::jsonLines);
    default: break;
  }
  if (image.loadCode != RESULT_OK) return image.loadCode;
  switch (which) {
    case LQ_PRIMARY: return image.photo.getPrimaryImage(image.part);
    case LQ_REPORT_TEXT: return report(image, ReportForm::text);
    case LQ_REPORT_PROPERTIES: return report(image, ReportForm::properties);
    case LQ_REPORT_JSON: return report(image, ReportForm::json);
    // The getter fills in height and width, but they go no further than this function.
    case LQ_SCREEN_NAIL: return image.photo.getScreenNail(image.part, height, width);
    case LQ_THUMBNAIL: return image.photo.getThumbnail(image.part, height, width);
    case LQ_THUMBNAIL_PNG: return thumbnailPng(image);
    case LQ_SOUND: return image.photo.getAudio(image.part);
    default: return ERR_INTERNAL;
  }
}

}  // namespace

extern "C" {

// malloc(0) may return null, so one byte is requested instead and null can only mean failure.
void* lq_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void lq_free(void* bytes) { std::free(bytes); }

// The nothrow form returns null when memory runs out, so the caller must check the handle before
// using it.
lq_image* lq_new(void) { return new (std::nothrow) lq_image; }
void lq_delete(lq_image* image) { delete image; }

int lq_load(lq_image* image, const uint8_t* bytes, size_t size, const char* name) {
  // The name must not be null, as it is assigned to a std::string.
  image->name = name;
  image->part = {};
  image->message.clear();
  image->loadCode = image->photo.loadFromBytes(ByteView(bytes, size), image->name);
  if (image->loadCode != RESULT_OK) image->message = resultMessage(image->loadCode);
  return image->loadCode;
}

int lq_get(lq_image* image, int which) {
  // The view is reset before the buffers it may point into are cleared.
  image->part = {};
  image->owned.clear();
  image->text.clear();
  image->message.clear();
  const ResultCode rc = part(*image, which);
  if (rc != RESULT_OK) {
    // A failed part hands out nothing, as the program writes no file.
    image->part = {};
    if (image->message.empty()) image->message = resultMessage(rc);
  }
  return rc;
}

// The pointer belongs to the handle: the caller must not free it, and lq_delete ends its life.
const uint8_t* lq_data(const lq_image* image) { return image->part.data(); }
size_t lq_size(const lq_image* image) { return image->part.size(); }
const char* lq_message(const lq_image* image) { return image->message.c_str(); }
int lq_has_sound(const lq_image* image) { return image->photo.hasAudio() ? 1 : 0; }

}  // extern "C"
