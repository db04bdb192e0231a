#include <lumquist/image/digita_image.h>

// The save operations: publication, which the native builds alone compile
// (a build without a file system, WebAssembly, hands out the views only).

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include <lumquist/container/jpeg_edit.h>
#include <lumquist/container/primary_image.h>
#include <lumquist/media/audio.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>
#include <lumquist/media/thumbnail_png.h>

namespace lumquist {

ResultCode DigitaImage::savePrimaryImage(const OutputTarget& target, OutputMode mode) const {
  if (!loaded_) return ERR_NOT_LOADED;
  return writePrimaryImage(file_, target, mode);
}

ResultCode DigitaImage::savePrimaryImageWithExif(const OutputTarget& target, OutputMode mode) const {
  if (!loaded_) return ERR_NOT_LOADED;
  return writePrimaryImage(file_, target, mode, app1_.bytes);
}

ResultCode DigitaImage::saveThumbnail(const OutputTarget& target, OutputMode mode) const {
  ByteView strip;
  std::int32_t height = 0;
  std::int32_t width = 0;
  if (const ResultCode rc = getThumbnail(strip, height, width); rc != RESULT_OK) return rc;
  return writeOutputFile(target, strip, mode);
}

ResultCode DigitaImage::saveThumbnailPng(const OutputTarget& target, OutputMode mode) const {
  if (!loaded_) return ERR_NOT_LOADED;
  ThumbnailLocation found;
  if (const ResultCode rc = locateThumbnail(file_.markerBlock, found); rc != RESULT_OK) return rc;
  std::vector<std::uint8_t> png;
  if (const ResultCode rc = encodeThumbnailPng(found, png); rc != RESULT_OK) return rc;
  return writeOutputFile(target, png, mode);
}

ResultCode DigitaImage::saveScreenNail(const OutputTarget& target, OutputMode mode) const {
  if (!loaded_) return ERR_NOT_LOADED;
  ScreenNailLocation found;
  if (const ResultCode rc = locateScreenNail(file_.markerBlock, found); rc != RESULT_OK) return rc;
  return writeOutputFile(target, found.jpeg, mode);
}

ResultCode DigitaImage::saveScreenNailWithExif(const OutputTarget& target, OutputMode mode) const {
  if (!loaded_) return ERR_NOT_LOADED;
  ScreenNailLocation found;
  if (const ResultCode rc = locateScreenNail(file_.markerBlock, found); rc != RESULT_OK) return rc;
  std::uint32_t width = static_cast<std::uint32_t>(found.width);
  std::uint32_t height = static_cast<std::uint32_t>(found.height);
  // The frame header wins: it is the size of the picture a viewer shows.
  if (std::uint32_t w = 0, h = 0; readFrameSize(found.jpeg, w, h) == RESULT_OK) {
    width = w;
    height = h;
  }
  // The file's segment stays as it is: the copy alone is changed.
  const ByteView exif = app1_.bytes;
  const std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[exif.size()]);
  if (!copy) return ERR_INTERNAL;
  std::copy(exif.begin(), exif.end(), copy.get());
  const MutableByteView segment(copy.get(), exif.size());
  if (const ResultCode rc = updateImageDimensions(segment, width, height); rc != RESULT_OK) return rc;
  InsertedMarkerBlock inserted;
  if (const ResultCode rc = insertMarkerBlock(found.jpeg, segment, inserted); rc != RESULT_OK) return rc;
  const std::array<ByteView, 3> pieces = {inserted.start, inserted.block, inserted.rest};
  return writeOutputFile(target, pieces, mode);
}

ResultCode DigitaImage::saveAudio(const OutputTarget& target, OutputMode mode) {
  if (!loaded_) return ERR_NOT_LOADED;
  if (!audioPresent_) return ERR_NO_AUDIO;
  // Written straight from the marker block: a note as large as the file
  // costs no second copy of itself.
  std::vector<ByteView> chunks;
  if (const ResultCode rc = collectAudioChunks(file_.markerBlock, chunks); rc != RESULT_OK) return rc;
  return writeOutputFile(target, chunks, mode);
}

ResultCode DigitaImage::saveImageInfo(const OutputTarget& target, ReportForm form, OutputMode mode) const {
  ImageInfo info;
  if (const ResultCode rc = getImageInfo(info); rc != RESULT_OK) return rc;
  // The JSON form ends with the EXIF's capture time, which the record lacks.
  const std::string report = formatImageInfo(info, form, form == ReportForm::json ? findCaptureTime(app1_) : std::nullopt);
  return writeOutputFile(target, ByteView(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()), mode);
}

ResultCode DigitaImage::saveImageInfo(const OutputTarget& target, std::uint8_t propertiesFormat,
                                      OutputMode mode) const {
  return saveImageInfo(target, propertiesFormat == 1 ? ReportForm::properties : ReportForm::text, mode);
}

}  // namespace lumquist
