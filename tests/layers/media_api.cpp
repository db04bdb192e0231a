// Everything the media layer's public headers declare, taken by address in a
// program linked with the media layer (and the container below it) alone.
#include <lumquist/media/audio.h>
#include <lumquist/media/colour.h>
#include <lumquist/media/contents_list.h>
#include <lumquist/media/property_set.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>
#include <lumquist/media/thumbnail_png.h>

#include "layer_api.h"

int main() {
  using namespace lumquist;
  const PropertySection section;
  return section.order() == Endian::big ? 2 : layer_api::used({
      layer_api::address(openAudioStream),
      layer_api::address(nextAudioChunk),
      layer_api::address(collectAudioChunks),
      layer_api::address(getAudioInfo),
      layer_api::address<void (*)(std::uint8_t*, int)>(ycbcrToRgb),
      layer_api::address<void (*)(std::uint8_t*, int)>(rgbToYcbcr),
      layer_api::address<void (*)(std::span<std::uint8_t>)>(ycbcrToRgb),
      layer_api::address<void (*)(std::span<std::uint8_t>)>(rgbToYcbcr),
      layer_api::address(findContentsEntry),
      layer_api::address(findPropertySection),
      layer_api::address(findStreamPropertySection),
      layer_api::address(readPropertyEntry),
      layer_api::address(readPropertyInt),
      layer_api::address(readPropertyByteArray),
      layer_api::address(propertyBytes),
      layer_api::address(locateScreenNail),
      layer_api::address(locateThumbnail),
      layer_api::address(thumbnailPngFault),
      layer_api::address(encodeThumbnailPng),
  });
}
