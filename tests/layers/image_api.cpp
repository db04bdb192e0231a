// Every member of the image object, taken by address in a program linked
// with the image layer (and those below it) alone.
#include <lumquist/image/digita_image.h>

#include <cstddef>

#include "layer_api.h"

namespace {

// A member pointer is no object pointer: its bytes go where the compiler
// must keep them, so that the member it names must be linked.
template <class Member>
const void* member(Member m) {
  static volatile unsigned char kept[sizeof m];
  const auto* bytes = reinterpret_cast<const unsigned char*>(&m);
  for (std::size_t i = 0; i < sizeof m; ++i) kept[i] = bytes[i];
  return m != nullptr ? const_cast<const unsigned char*>(kept) : nullptr;
}

}  // namespace

int main() {
  using namespace lumquist;
  const DigitaImage image;
  return image.isLoaded() ? 2 : lumquist::layer_api::used({
      member(&DigitaImage::load),
      member(&DigitaImage::loadFromBytes),
      member(&DigitaImage::clear),
      member(&DigitaImage::getPrimaryImage),
      member(&DigitaImage::savePrimaryImage),
      member(&DigitaImage::savePrimaryImageWithExif),
      member(&DigitaImage::primaryImageEndsWithEoi),
      member(&DigitaImage::getThumbnail),
      member(&DigitaImage::saveThumbnail),
      member(&DigitaImage::saveThumbnailPng),
      member(&DigitaImage::getScreenNail),
      member(&DigitaImage::saveScreenNail),
      member(&DigitaImage::saveScreenNailWithExif),
      member(&DigitaImage::getAudio),
      member(&DigitaImage::saveAudio),
      member(&DigitaImage::getImageInfo),
      member(static_cast<ResultCode (DigitaImage::*)(const OutputTarget&, ReportForm, OutputMode) const>(
          &DigitaImage::saveImageInfo)),
      member(static_cast<ResultCode (DigitaImage::*)(const OutputTarget&, std::uint8_t, OutputMode) const>(
          &DigitaImage::saveImageInfo)),
  });
}
