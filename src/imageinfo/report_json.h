#pragma once

// The JSON form of the image-info report (<lumquist/imageinfo/report_writer.h>).
// Keys and strings are encoded by nlohmann::json, not by hand; the scaled
// rows take the text form's digits as they stand.

#include <optional>
#include <string>

#include <lumquist/container/capture_time.h>

#include <lumquist/imageinfo/image_info.h>

namespace lumquist {

std::string formatImageInfoJson(const ImageInfo& info, const std::optional<CaptureTime>& captured);

}  // namespace lumquist
