#pragma once

// The message of every result code, as the program prints it.

#include <lumquist/cxx20.h>

#include <array>
#include <cstddef>
#include <string_view>

#include <lumquist/container/result_code.h>

namespace lumquist {

struct ResultMessage {
  ResultCode code;
  std::string_view text;
};

// The printable codes form the dense range ERR_INTERNAL (-30025) to
// ERR_APP1_MARKER_NULL (-30001); row i holds code -30025 + i. Three texts end
// in a blank, as the camera software's own messages did.
inline constexpr std::array<ResultMessage, 25> kResultMessages{{
    {ERR_INTERNAL, "Internal error"},
    {ERR_IMAGE_INFO_FILE_TYPE, "Imageinfo file is not in .txt or .properties format"},
    {ERR_IMAGE_INFO_FIELD_ORDER, "Mismatched imageinfo field: field not in correct order"},
    {ERR_IMAGE_INFO_SIZE, "Mismatched imageinfo size"},
    {ERR_NO_THUMBNAIL, "No Thumb Nail found in the App Markers."},
    {ERR_NO_AUDIO_INFO_ENTRY, "No index entry found for the audio info."},
    {ERR_NO_AUDIO_INFO, "No Audio Info found in the App Markers."},
    {ERR_NO_AUDIO_STREAM_ENTRY, "No index entry found for the audio stream."},
    {ERR_NO_AUDIO, "No Audio found in the App Markers."},
    {ERR_NOT_APP1_MARKER, "Data is not an App1 marker "},
    {ERR_NOT_DIGITA_IMAGE, "The image is not a Digita Image"},
    {ERR_JPEG_INVALID, "The JPEG file is not valid."},
    {ERR_BAD_DATA_FORMAT, "Bad data format was specified."},
    {ERR_SCREEN_NAIL_CORRUPT, "Screen nail is corrupt."},
    {ERR_APP_MARKERS_CORRUPT, "App Markers are corrupt."},
    {ERR_NO_SCREEN_NAIL_APP2, "No App2 marker for the screen nail."},
    {ERR_NO_SCREEN_NAIL_ENTRY, "No index entry found for the screen nail."},
    {ERR_NO_SCREEN_NAIL, "No Screen Nail found in the App Markers."},
    {ERR_NO_APP_MARKERS, "No App Markers found in the JPEG image."},
    {ERR_BAD_SEEK, "Bad file seek."},
    {ERR_BAD_WRITE, "Bad write to the file."},
    {ERR_BAD_READ, "Bad read from the file."},
    {ERR_CANT_OPEN, "Can't open the file."},
    {ERR_CANT_STAT, "Can't stat the file. "},
    {ERR_APP1_MARKER_NULL, "App1 Marker is null. "},
}};

inline constexpr std::string_view kUndefinedErrorMessage = "undefined error";

// Whether the table is the dense range described above, which resultMessage
// relies on; checked at compile time below.
constexpr bool resultMessagesAreDense() {
  for (std::size_t i = 0; i < kResultMessages.size(); ++i) {
    if (kResultMessages[i].code != kResultMessages[0].code + static_cast<ResultCode>(i)) return false;
  }
  return kResultMessages.front().code == ERR_INTERNAL && kResultMessages.back().code == ERR_APP1_MARKER_NULL;
}
static_assert(resultMessagesAreDense());

// The message of `code`, without a line end; "undefined error" for every code
// outside the table: ERR_NOT_LOADED, ERR_OUTPUT_REFUSED, RESULT_OK and
// RESULT_OUTPUT_EXISTS included. It prints nothing.
constexpr std::string_view resultMessage(ResultCode code) {
  // Widened so that no value of `code` can overflow the distance.
  const long long distance = static_cast<long long>(code) - ERR_INTERNAL;
  if (distance < 0 || distance >= static_cast<long long>(kResultMessages.size())) return kUndefinedErrorMessage;
  return kResultMessages[static_cast<std::size_t>(distance)].text;
}

}  // namespace lumquist
