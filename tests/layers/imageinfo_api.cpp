// Everything the image-info layer's public headers declare, taken by address
// in a program linked with the image-info layer (and the container below it)
// alone.
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_reader.h>
#include <lumquist/imageinfo/report_writer.h>

#include "layer_api.h"

int main() {
  using namespace lumquist;
  using Record = std::span<const std::uint8_t, kImageInfoRecordSize>;
  return layer_api::used({
      layer_api::address<ImageInfo (*)(Record)>(decodeImageInfo),
      layer_api::address<void (*)(Record, ImageInfo&)>(decodeImageInfo),
      layer_api::address(encodeImageInfo),
      layer_api::address(convertImageInfo),
      layer_api::address<ResultCode (*)(const Segment&, ImageInfo&)>(getImageInfo),
      layer_api::address<ResultCode (*)(ByteView, ImageInfo&)>(getImageInfo),
      layer_api::address<ResultCode (*)(const char*, ImageInfo&)>(readImageInfo),
      layer_api::address<ResultCode (*)(const std::string&, ImageInfo&)>(readImageInfo),
      layer_api::address(readImageInfoText),
      layer_api::address(readImageInfoProperties),
      layer_api::address(readImageInfoBytes),
      layer_api::address(formatImageInfo),
      layer_api::address(writeImageInfo),
  });
}
