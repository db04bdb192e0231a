// Everything the container's public headers declare, taken by address in a
// program linked with the container alone: a declaration whose definition
// lives in a layer above fails this link.
#include <lumquist/container/jpeg_edit.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/primary_image.h>
#include <lumquist/container/result_messages.h>
#include <lumquist/version.h>

#include <string>
#include <utility>

#include "layer_api.h"

int main() {
  using namespace lumquist;
  // The out-of-line members of the types.
  MarkerBlockFile file;
  MarkerBlockFile moved(std::move(file));
  file = std::move(moved);
  const OutputTarget fromPath(std::string("out/x"));
  const OutputTarget fromText("x");
  return layer_api::used({
      layer_api::address<ResultCode (*)(ByteView, ByteView, InsertedMarkerBlock&)>(insertMarkerBlock),
      layer_api::address<ResultCode (*)(const std::string&, ByteView, bool)>(insertMarkerBlock),
      layer_api::address(updateImageDimensions),
      layer_api::address(readFrameSize),
      layer_api::address<ResultCode (*)(const std::string&, bool, MarkerBlockFile&)>(readMarkerBlock),
      layer_api::address<ResultCode (*)(ByteView, bool, MarkerBlockFile&)>(readMarkerBlock),
      layer_api::address(findApp1Segment),
      layer_api::address(findContentsList),
      layer_api::address(findStream),
      layer_api::address(findApp1),
      layer_api::address(findContentsListSegment),
      layer_api::address(findStreamSegment),
      layer_api::address(getContentsListCount),
      layer_api::address(isDigitaImage),
      layer_api::address(getPrimaryImage),
      layer_api::address(primaryImageEndsWithEoi),
      layer_api::address(writePrimaryImage),
      layer_api::address<ResultCode (*)(const OutputTarget&, ByteView, OutputMode)>(writeOutputFile),
      layer_api::address<ResultCode (*)(const OutputTarget&, std::span<const ByteView>, OutputMode)>(writeOutputFile),
      layer_api::address(removeTemporaryFiles),
      layer_api::address(version),
  });
}
