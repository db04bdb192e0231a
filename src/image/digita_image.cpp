#include <lumquist/image/digita_image.h>

#include <new>

#include <lumquist/container/marker_block.h>
#include <lumquist/container/primary_image.h>
#include <lumquist/media/audio.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>

namespace lumquist {

DigitaImage::DigitaImage() = default;
DigitaImage::~DigitaImage() = default;

ResultCode DigitaImage::load(const std::string& path, PrimaryImageRead primary) {
  reset();
  sourcePath_ = path;
  MarkerBlockFile file;
  return finishLoad(readMarkerBlock(path, primary == PrimaryImageRead::atLoad, file), file);
}

ResultCode DigitaImage::loadFromBytes(ByteView file, std::string_view sourcePath) {
  reset();
  sourcePath_ = sourcePath;
  MarkerBlockFile split;
  return finishLoad(readMarkerBlock(file, true, split), split);
}

ResultCode DigitaImage::finishLoad(ResultCode read, MarkerBlockFile& file) {
  ResultCode code = read;
  std::optional<Segment> app1;
  if (code == RESULT_OK) {
    app1 = findApp1Segment(file.markerBlock);
    if (!app1) {
      code = ERR_APP1_MARKER_NULL;
    } else if (!isDigitaImage(file.markerBlock.subspan(app1->offset))) {
      code = ERR_NOT_DIGITA_IMAGE;
    }
  }
  if (code != RESULT_OK) {
    reset();
    return code;
  }
  file_ = std::move(file);
  app1_ = *app1;
  audioPresent_ = getContentsListCount(file_.markerBlock) >= 5;
  loaded_ = true;
  return RESULT_OK;
}

ResultCode DigitaImage::clear() {
  if (!loaded_) return ERR_NOT_LOADED;
  reset();
  return RESULT_OK;
}

void DigitaImage::reset() {
  sourcePath_.clear();
  sourcePath_.shrink_to_fit();
  file_ = MarkerBlockFile();
  app1_ = {};
  audioPresent_ = false;
  loaded_ = false;
  audioBuffer_.clear();
  audioBuffer_.shrink_to_fit();
}

ResultCode DigitaImage::getPrimaryImage(ByteView& image) const {
  image = {};
  if (!loaded_) return ERR_NOT_LOADED;
  return lumquist::getPrimaryImage(file_, image);
}

ResultCode DigitaImage::primaryImageEndsWithEoi(bool& endsWithEoi) const {
  if (!loaded_) return ERR_NOT_LOADED;
  return lumquist::primaryImageEndsWithEoi(file_, endsWithEoi);
}

namespace {

// A picture of the marker block (the thumbnail strip, the screen nail) as
// the get operations hand it out: its bytes, height and width.
template <class Location>
ResultCode handOut(bool loaded, ByteView block, ResultCode (*locate)(ByteView, Location&),
                   ByteView Location::*picture, ByteView& bytes, std::int32_t& height, std::int32_t& width) {
  if (!loaded) return ERR_NOT_LOADED;
  Location found;
  if (const ResultCode rc = locate(block, found); rc != RESULT_OK) return rc;
  bytes = found.*picture;
  height = found.height;
  width = found.width;
  return RESULT_OK;
}

}  // namespace

ResultCode DigitaImage::getThumbnail(ByteView& strip, std::int32_t& height, std::int32_t& width) const {
  return handOut(loaded_, file_.markerBlock, locateThumbnail, &ThumbnailLocation::strip, strip, height, width);
}

ResultCode DigitaImage::getScreenNail(ByteView& jpeg, std::int32_t& height, std::int32_t& width) const {
  return handOut(loaded_, file_.markerBlock, locateScreenNail, &ScreenNailLocation::jpeg, jpeg, height, width);
}

ResultCode DigitaImage::getAudio(ByteView& audio) {
  if (!loaded_) return ERR_NOT_LOADED;
  if (!audioPresent_) return ERR_NO_AUDIO;
  // Every call gathers afresh, so every call hands out the same bytes.
  audioBuffer_.clear();
  std::vector<ByteView> chunks;
  ResultCode rc = collectAudioChunks(file_.markerBlock, chunks);
  // std::vector reports a failed allocation by throwing; it ends here.
  try {
    std::size_t total = 0;
    for (const ByteView chunk : chunks) total += chunk.size();
    audioBuffer_.reserve(total);
    for (const ByteView chunk : chunks) audioBuffer_.insert(audioBuffer_.end(), chunk.begin(), chunk.end());
  } catch (const std::bad_alloc&) {
    rc = ERR_INTERNAL;
  }
  // After a failure the view holds the chunks gathered before it.
  audio = ByteView(audioBuffer_);
  return rc;
}

ResultCode DigitaImage::getCaptureTime(std::optional<CaptureTime>& out) const {
  if (!loaded_) return ERR_NOT_LOADED;
  out = findCaptureTime(app1_);
  return RESULT_OK;
}

ResultCode DigitaImage::getInputFileTime(std::optional<FileTime>& out) const {
  if (!loaded_) return ERR_NOT_LOADED;
  out = file_.modified;
  return RESULT_OK;
}

ResultCode DigitaImage::getImageInfo(ImageInfo& out) const {
  if (!loaded_) return ERR_NOT_LOADED;
  return lumquist::getImageInfo(app1_, out);
}

}  // namespace lumquist
