#pragma once

// The screen nail: the camera's larger preview, a complete JPEG carried in
// the FlashPix stream "Screen Nail". The stream is a property set whose
// property 7 holds the JPEG bytes, 2 the width and 3 the height. Only the
// first stream-data segment with the entry's index is looked up; the JPEG is
// one run of the marker block, bounded by the block's end, not the segment's.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <string_view>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

inline constexpr std::string_view kScreenNailStreamName = "Screen Nail";

inline constexpr std::uint32_t kScreenNailWidthProperty = 2;
inline constexpr std::uint32_t kScreenNailHeightProperty = 3;
inline constexpr std::uint32_t kScreenNailJpegProperty = 7;

struct ScreenNailLocation {
  ByteView jpeg;           // points into the block
  std::int32_t width = 0;  // 0 when the property is absent
  std::int32_t height = 0;
};

// Returns 0; ERR_NO_SCREEN_NAIL_ENTRY when no contents-list entry's name
// contains "Screen Nail"; ERR_NO_SCREEN_NAIL_APP2 when no stream-data segment
// carries its index; ERR_APP_MARKERS_CORRUPT when the property set, its table,
// a value read or the JPEG bytes reach beyond the block; ERR_SCREEN_NAIL_CORRUPT
// when property 7 is missing or empty, or its bytes do not begin with FF D8
// and end with FF D9. The last of properties with the same id counts.
// `out` is written only on success.
ResultCode locateScreenNail(ByteView block, ScreenNailLocation& out);

}  // namespace lumquist
