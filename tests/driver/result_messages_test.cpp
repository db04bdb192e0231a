#include "driver/reports/result_messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace lumquist {
namespace {

struct MessageCase {
  ResultCode code;
  std::string_view message;
};

TEST(ResultMessage, EveryCodeHasItsOwnText) {
  constexpr MessageCase kCases[] = {
      {ERR_APP1_MARKER_NULL, "App1 Marker is null. "},
      {ERR_CANT_STAT, "Can't stat the file. "},
      {ERR_CANT_OPEN, "Can't open the file."},
      {ERR_BAD_READ, "Bad read from the file."},
      {ERR_BAD_WRITE, "Bad write to the file."},
      {ERR_BAD_SEEK, "Bad file seek."},
      {ERR_NO_APP_MARKERS, "No App Markers found in the JPEG image."},
      {ERR_NO_SCREEN_NAIL, "No Screen Nail found in the App Markers."},
      {ERR_NO_SCREEN_NAIL_ENTRY, "No index entry found for the screen nail."},
      {ERR_NO_SCREEN_NAIL_APP2, "No App2 marker for the screen nail."},
      {ERR_APP_MARKERS_CORRUPT, "App Markers are corrupt."},
      {ERR_SCREEN_NAIL_CORRUPT, "Screen nail is corrupt."},
      {ERR_BAD_DATA_FORMAT, "Bad data format was specified."},
      {ERR_JPEG_INVALID, "The JPEG file is not valid."},
      {ERR_NOT_DIGITA_IMAGE, "The image is not a Digita Image"},
      {ERR_NOT_APP1_MARKER, "Data is not an App1 marker "},
      {ERR_NO_AUDIO, "No Audio found in the App Markers."},
      {ERR_NO_AUDIO_STREAM_ENTRY, "No index entry found for the audio stream."},
      {ERR_NO_AUDIO_INFO, "No Audio Info found in the App Markers."},
      {ERR_NO_AUDIO_INFO_ENTRY, "No index entry found for the audio info."},
      {ERR_NO_THUMBNAIL, "No Thumb Nail found in the App Markers."},
      {ERR_IMAGE_INFO_SIZE, "Mismatched imageinfo size"},
      {ERR_IMAGE_INFO_FIELD_ORDER, "Mismatched imageinfo field: field not in correct order"},
      {ERR_IMAGE_INFO_FILE_TYPE, "Imageinfo file is not in .txt or .properties format"},
      {ERR_INTERNAL, "Internal error"},
      // Outside the range, on both sides and at the extremes.
      {RESULT_OK, "undefined error"},
      {ERR_NOT_LOADED, "undefined error"},
      {-30000, "undefined error"},
      {-30026, "undefined error"},
      {1, "undefined error"},
      {INT_MIN, "undefined error"},
      {INT_MAX, "undefined error"},
  };
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(resultMessage(c.code), c.message);
  }
}

TEST(PrintResultMessage, WritesTheTextAndOneLineEnd) {
  testing::internal::CaptureStdout();
  printResultMessage(ERR_APP1_MARKER_NULL);
  printResultMessage(ERR_NOT_LOADED);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "App1 Marker is null. \nundefined error\n");
}

}  // namespace
}  // namespace lumquist
