#pragma once

// The outputs of a file, in the order they are written.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/image/digita_image.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>
#include <lumquist/imageinfo/report_writer.h>
#include <lumquist/media/thumbnail_png.h>

#include "driver/gallery/gallery.h"
#include "driver/outputs/thumbnail_png_messages.h"
#include "driver/options/options.h"

namespace lumquist {

using SaveOperation = ResultCode (*)(DigitaImage& image, const OutputTarget& target, const DriverOptions& options,
                                     OutputMode mode);
// The line printed for a failed save in place of the code's message, or an
// empty view for the code's message.
using FailureExplanation = std::string_view (*)(const DigitaImage& image, ResultCode code);

struct OutputKind {
  bool DriverOptions::*selected;
  std::string_view suffix;
  std::string_view propertiesSuffix;  // the suffix under -j
  std::string_view jsonSuffix;        // the suffix under --json, which wins over -j; empty: no JSON form
  std::string_view progress;          // with -v: progress, the path, "..."
  bool needsAudio;                    // passed over without a word when the image has no sound note
  SaveOperation save;
  FailureExplanation explain = nullptr;
  // Its name on a gallery card; none: not shown there.
  std::string GalleryOutputs::*galleryName = nullptr;
  // A stand-in: with this option set, the output is also written for a file
  // whose photo has no part for the output `standsInFor` (an earlier one in
  // the table): its save found nothing to write.
  bool DriverOptions::*standIn = nullptr;
  std::size_t standsInFor = 0;

  constexpr std::string_view suffixFor(const DriverOptions& options) const {
    if (options.json && !jsonSuffix.empty()) return jsonSuffix;
    return options.propertiesFormat ? propertiesSuffix : suffix;
  }
};

// ERR_BAD_DATA_FORMAT from the PNG save means the thumbnail was found but
// cannot be encoded; the walk is repeated (it is cheap) to say why.
inline std::string_view explainThumbnailPng(const DigitaImage& image, ResultCode code) {
  ThumbnailLocation thumbnail;
  if (code != ERR_BAD_DATA_FORMAT || locateThumbnail(image.markerBlock(), thumbnail) != RESULT_OK) return {};
  return thumbnailPngFaultMessage(thumbnailPngFault(thumbnail));
}

inline constexpr std::array<OutputKind, 6> kOutputs{{
    {&DriverOptions::extractPrimary, "_p.jpg", "_p.jpg", "", "Saving primary image ", false,
     [](DigitaImage& image, const OutputTarget& target, const DriverOptions& options, OutputMode mode) {
       return options.exif ? image.savePrimaryImageWithExif(target, mode) : image.savePrimaryImage(target, mode);
     },
     nullptr, &GalleryOutputs::primaryImage},
    {&DriverOptions::extractImageInfo, ".txt", ".properties", ".json", "Saving image info ", false,
     [](DigitaImage& image, const OutputTarget& target, const DriverOptions& options, OutputMode mode) {
       if (options.json) return image.saveImageInfo(target, ReportForm::json, mode);
       return image.saveImageInfo(target, options.propertiesFormat ? 1 : 0, mode);
     },
     nullptr, &GalleryOutputs::report},
    {&DriverOptions::extractScreenNail, "_s.jpg", "_s.jpg", "", "Saving screen nail ", false,
     [](DigitaImage& image, const OutputTarget& target, const DriverOptions& options, OutputMode mode) {
       return options.exif ? image.saveScreenNailWithExif(target, mode) : image.saveScreenNail(target, mode);
     },
     nullptr, &GalleryOutputs::screenNail},
    {&DriverOptions::extractThumbnail, "_t.rgb", "_t.rgb", "", "Saving thumb nail ", false,
     [](DigitaImage& image, const OutputTarget& target, const DriverOptions&, OutputMode mode) {
       return image.saveThumbnail(target, mode);
     }},
    {&DriverOptions::extractThumbnailPng, "_t.png", "_t.png", "", "Saving thumb nail PNG ", false,
     [](DigitaImage& image, const OutputTarget& target, const DriverOptions&, OutputMode mode) {
       return image.saveThumbnailPng(target, mode);
     },
     explainThumbnailPng, &GalleryOutputs::thumbnailPng, &DriverOptions::gallery, 2},
    {&DriverOptions::extractAudio, ".wav", ".wav", "", "Saving audio ", true,
     [](DigitaImage& image, const OutputTarget& target, const DriverOptions&, OutputMode mode) {
       return image.saveAudio(target, mode);
     },
     nullptr, &GalleryOutputs::sound},
}};

// Every name an output may end in, whatever the options: for telling an
// argument that names an earlier file's output.
inline std::vector<std::string_view> allOutputSuffixes() {
  std::vector<std::string_view> suffixes;
  for (const OutputKind& output : kOutputs) {
    for (const std::string_view suffix : {output.suffix, output.propertiesSuffix, output.jsonSuffix}) {
      if (!suffix.empty() && std::find(suffixes.begin(), suffixes.end(), suffix) == suffixes.end()) {
        suffixes.push_back(suffix);
      }
    }
  }
  return suffixes;
}

// A gallery's card shows the thumbnail PNG in place of a missing screen nail.
static_assert(kOutputs[4].standsInFor == 2 && kOutputs[2].galleryName == &GalleryOutputs::screenNail);

}  // namespace lumquist
