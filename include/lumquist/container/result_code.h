#pragma once

// Result codes of every library operation that can fail: 0 is success,
// failures are negative, and the one positive code is an outcome that is not
// a failure. resultMessage (<lumquist/container/result_messages.h>) gives the
// message of each code from ERR_INTERNAL to ERR_APP1_MARKER_NULL.

#include <lumquist/cxx20.h>

namespace lumquist {

using ResultCode = int;

inline constexpr ResultCode RESULT_OK = 0;

// A save in exclusive mode found something at its path and left it there
// (<lumquist/container/output_file.h>): the output is taken as already
// written. Not a failure.
inline constexpr ResultCode RESULT_OUTPUT_EXISTS = 1;

inline constexpr ResultCode ERR_NOT_LOADED = -20001;

inline constexpr ResultCode ERR_APP1_MARKER_NULL = -30001;
inline constexpr ResultCode ERR_CANT_STAT = -30002;
inline constexpr ResultCode ERR_CANT_OPEN = -30003;
inline constexpr ResultCode ERR_BAD_READ = -30004;
inline constexpr ResultCode ERR_BAD_WRITE = -30005;
inline constexpr ResultCode ERR_BAD_SEEK = -30006;
inline constexpr ResultCode ERR_NO_APP_MARKERS = -30007;
inline constexpr ResultCode ERR_NO_SCREEN_NAIL = -30008;
inline constexpr ResultCode ERR_NO_SCREEN_NAIL_ENTRY = -30009;
inline constexpr ResultCode ERR_NO_SCREEN_NAIL_APP2 = -30010;
inline constexpr ResultCode ERR_APP_MARKERS_CORRUPT = -30011;
inline constexpr ResultCode ERR_SCREEN_NAIL_CORRUPT = -30012;
inline constexpr ResultCode ERR_BAD_DATA_FORMAT = -30013;
inline constexpr ResultCode ERR_JPEG_INVALID = -30014;
inline constexpr ResultCode ERR_NOT_DIGITA_IMAGE = -30015;
inline constexpr ResultCode ERR_NOT_APP1_MARKER = -30016;
inline constexpr ResultCode ERR_NO_AUDIO = -30017;
inline constexpr ResultCode ERR_NO_AUDIO_STREAM_ENTRY = -30018;
inline constexpr ResultCode ERR_NO_AUDIO_INFO = -30019;
inline constexpr ResultCode ERR_NO_AUDIO_INFO_ENTRY = -30020;
inline constexpr ResultCode ERR_NO_THUMBNAIL = -30021;
inline constexpr ResultCode ERR_IMAGE_INFO_SIZE = -30022;
inline constexpr ResultCode ERR_IMAGE_INFO_FIELD_ORDER = -30023;
inline constexpr ResultCode ERR_IMAGE_INFO_FILE_TYPE = -30024;
inline constexpr ResultCode ERR_INTERNAL = -30025;

// A save in replace mode whose mayReplace check refused the entry at its
// path, which stays as it was. It has no message of its own.
inline constexpr ResultCode ERR_OUTPUT_REFUSED = -30027;

}  // namespace lumquist
