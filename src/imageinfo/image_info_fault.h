#pragma once

// Which check on the way to the image-info record failed, for tests and
// diagnostics; getImageInfo itself answers only ERR_BAD_DATA_FORMAT.

#include <lumquist/container/bytes.h>

#include "container/maker_note.h"

namespace lumquist {

// Which check made getImageInfo(app1Segment) fail: noTiffHeader when the view
// is too short even for the length field; none when it succeeds.
RecordFault imageInfoFault(ByteView app1Segment);

}  // namespace lumquist
