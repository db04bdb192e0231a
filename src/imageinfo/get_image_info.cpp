#include <lumquist/imageinfo/image_info.h>

#include "container/maker_note.h"
#include "imageinfo/image_info_fault.h"

namespace lumquist {

RecordFault imageInfoFault(ByteView app1Segment) {
  const auto app1 = segmentAt(app1Segment, 0);
  if (!app1) return RecordFault::noTiffHeader;
  DigitaRecord record;
  return locateRecord(*app1, kImageInfoQuery, record);
}

ResultCode getImageInfo(const Segment& app1, ImageInfo& out) {
  DigitaRecord record;
  if (locateRecord(app1, kImageInfoQuery, record) != RecordFault::none) return ERR_BAD_DATA_FORMAT;
  // Bytes beyond the record, in a longer MakerNote, contribute nothing.
  decodeImageInfo(record.bytes.first<kImageInfoRecordSize>(), out);
  return RESULT_OK;
}

ResultCode getImageInfo(ByteView app1Segment, ImageInfo& out) {
  const auto app1 = segmentAt(app1Segment, 0);
  if (!app1) return ERR_BAD_DATA_FORMAT;
  return getImageInfo(*app1, out);
}

}  // namespace lumquist
