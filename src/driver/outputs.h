#pragma once

// The five outputs of a file, in the order they are written.

#include <array>
#include <string>
#include <string_view>

#include "container/digita_image.h"
#include "container/output_file.h"
#include "container/result_code.h"
#include "driver/options.h"

namespace lumquist {

using SaveOperation = ResultCode (*)(DigitaImage& image, const std::string& path, bool propertiesFormat,
                                     CreateMode mode);

struct OutputKind {
  bool DriverOptions::*selected;
  std::string_view suffix;
  std::string_view propertiesSuffix;  // the suffix under -j
  std::string_view progress;          // with -v: progress, the path, "..."
  bool needsAudio;                    // passed over without a word when the image has no sound note
  SaveOperation save;

  constexpr std::string_view suffixFor(bool propertiesFormat) const {
    return propertiesFormat ? propertiesSuffix : suffix;
  }
};

inline constexpr std::array<OutputKind, 5> kOutputs{{
    {&DriverOptions::extractPrimary, "_p.jpg", "_p.jpg", "Saving primary image ", false,
     [](DigitaImage& image, const std::string& path, bool, CreateMode mode) {
       return image.savePrimaryImage(path, mode);
     }},
    {&DriverOptions::extractImageInfo, ".txt", ".properties", "Saving image info ", false,
     [](DigitaImage& image, const std::string& path, bool propertiesFormat, CreateMode mode) {
       return image.saveImageInfo(path, propertiesFormat ? 1 : 0, mode);
     }},
    {&DriverOptions::extractScreenNail, "_s.jpg", "_s.jpg", "Saving screen nail ", false,
     [](DigitaImage& image, const std::string& path, bool, CreateMode mode) {
       return image.saveScreenNail(path, mode);
     }},
    {&DriverOptions::extractThumbnail, "_t.rgb", "_t.rgb", "Saving thumb nail ", false,
     [](DigitaImage& image, const std::string& path, bool, CreateMode mode) {
       return image.saveThumbnail(path, mode);
     }},
    {&DriverOptions::extractAudio, ".wav", ".wav", "Saving audio ", true,
     [](DigitaImage& image, const std::string& path, bool, CreateMode mode) { return image.saveAudio(path, mode); }},
}};

}  // namespace lumquist
