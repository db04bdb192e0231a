#include <lumquist/container/digita_image.h>

#include <lumquist/container/marker_block.h>

#include "container/maker_note.h"
#include "container/unread_primary_image.h"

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
    } else if (digitaImageFault(*app1) != RecordFault::none) {
      code = ERR_NOT_DIGITA_IMAGE;
    }
  }
  if (code != RESULT_OK) {
    reset();
    return code;
  }
  storage_ = std::move(file.storage);
  markerBlock_ = file.markerBlock;
  app1_ = *app1;
  primaryImage_ = file.primaryImage;
  primaryImageLength_ = file.primaryImageLength;
  unread_ = std::move(file.unread);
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
  app1_ = {};
  unread_.reset();
  primaryStorage_.reset();
  primaryImage_ = {};
  primaryImageLength_ = 0;
  audioPresent_ = false;
  loaded_ = false;
  audioBuffer_.clear();
  audioBuffer_.shrink_to_fit();
}

ResultCode DigitaImage::getPrimaryImage(ByteView& image) const {
  image = {};
  if (!loaded_) return ERR_NOT_LOADED;
  if (primaryImage_.empty()) {
    if (!unread_) return ERR_BAD_READ;
    if (const ResultCode rc = readPrimaryImage(*unread_, primaryStorage_, primaryImage_); rc != RESULT_OK) return rc;
  }
  image = primaryImage_;
  return RESULT_OK;
}

ResultCode DigitaImage::primaryImageEndsWithEoi(bool& endsWithEoi) const {
  if (!loaded_) return ERR_NOT_LOADED;
  if (primaryImage_.empty()) return unread_ ? unreadEndsWithEoi(*unread_, endsWithEoi) : ERR_BAD_READ;
  // At least FF D8 and the marker that ended the block: four bytes.
  const std::size_t n = primaryImage_.size();
  endsWithEoi = primaryImage_[n - 2] == 0xFF && primaryImage_[n - 1] == 0xD9;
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
