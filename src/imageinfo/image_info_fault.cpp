#include "imageinfo/image_info_fault.h"

namespace lumquist {

RecordFault imageInfoFault(ByteView app1Segment) {
  const auto app1 = segmentAt(app1Segment, 0);
  if (!app1) return RecordFault::noTiffHeader;
  DigitaRecord record;
  return locateRecord(*app1, kImageInfoQuery, record);
}

}  // namespace lumquist
