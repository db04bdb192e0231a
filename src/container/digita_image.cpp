#include "container/digita_image.h"

#include "container/marker_block.h"

namespace lumquist {

ResultCode DigitaImage::load(const std::string& path) {
  reset();
  sourcePath_ = path;
  MarkerBlockFile file;
  return finishLoad(readMarkerBlock(path, true, file), file);
}

ResultCode DigitaImage::loadFromBytes(ByteView file, std::string_view sourcePath) {
  reset();
  sourcePath_ = sourcePath;
  MarkerBlockFile split;
  return finishLoad(readMarkerBlock(file, true, split), split);
}

ResultCode DigitaImage::finishLoad(ResultCode read, MarkerBlockFile& file) {
  ResultCode code = read;
  std::size_t app1 = 0;
  if (code == RESULT_OK) {
    std::uint16_t app1Length = 0;
    const auto found = findApp1(file.markerBlock, app1Length);
    if (!found) {
      code = ERR_APP1_MARKER_NULL;
    } else {
      app1 = *found;
      // The segment view runs to the block end; the check bounds itself by
      // the segment's own length field.
      if (!isDigitaImage(file.markerBlock.subspan(app1))) code = ERR_NOT_DIGITA_IMAGE;
    }
  }
  if (code != RESULT_OK) {
    reset();
    return code;
  }
  storage_ = std::move(file.storage);
  markerBlock_ = file.markerBlock;
  app1Segment_ = markerBlock_.subspan(app1);
  primaryImage_ = file.primaryImage;
  audioPresent_ = getContentsListCount(markerBlock_) >= 5;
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
  storage_.reset();
  markerBlock_ = {};
  app1Segment_ = {};
  primaryImage_ = {};
  audioPresent_ = false;
  loaded_ = false;
  audioBuffer_.clear();
  audioBuffer_.shrink_to_fit();
}

ResultCode DigitaImage::getPrimaryImage(ByteView& image) const {
  if (!loaded_) {
    image = {};
    return ERR_NOT_LOADED;
  }
  image = primaryImage_;
  return RESULT_OK;
}

ResultCode DigitaImage::savePrimaryImage(const std::string& path, OutputMode mode) const {
  ByteView image;
  const ResultCode got = getPrimaryImage(image);
  return saveBytes(got, image, path, mode);
}

ResultCode DigitaImage::saveBytes(ResultCode got, ByteView bytes, const std::string& path, OutputMode mode) {
  if (got != RESULT_OK) return got;
  return writeOutputFile(path, bytes, mode);
}

}  // namespace lumquist
