#include "container/maker_note.h"

#include <lumquist/container/marker_block.h>

namespace lumquist {

RecordFault findExifIfd(const Segment& app1, ExifIfd& out) {
  const auto tiff = tiffInSegment(app1);
  if (!tiff) return RecordFault::noTiffHeader;
  const auto ifd0 = readIfd(*tiff, kIfd0Offset);
  if (!ifd0) return RecordFault::ifd0Outside;
  const auto pointer = ifd0->first(kTagExifIfd);
  if (!pointer) return RecordFault::noExifPointer;
  const auto exif = readIfd(*tiff, pointer->value);
  if (!exif) return RecordFault::exifIfdOutside;
  out = ExifIfd{*tiff, *exif};
  return RecordFault::none;
}

RecordFault findRecord(const ExifIfd& exif, RecordQuery query, DigitaRecord& out) {
  const auto makerNote =
      query.pick == MakerNotePick::first ? exif.ifd.first(kTagMakerNote) : exif.ifd.last(kTagMakerNote);
  if (!makerNote) return RecordFault::noMakerNote;
  if (makerNote->count < query.minimumSize) return RecordFault::makerNoteTooShort;
  const auto bytes = subView(exif.tiff.data, makerNote->value, makerNote->count);
  if (!bytes) return RecordFault::makerNoteOutside;
  if (readBE32(*bytes, kRecordSizeFieldOffset) != makerNote->count) return RecordFault::sizeMismatch;
  out = DigitaRecord{*makerNote, *bytes};
  return RecordFault::none;
}

RecordFault locateRecord(const Segment& app1, RecordQuery query, DigitaRecord& out) {
  ExifIfd exif;
  if (const RecordFault fault = findExifIfd(app1, exif); fault != RecordFault::none) return fault;
  return findRecord(exif, query, out);
}

RecordFault digitaImageFault(const Segment& app1) {
  if (app1.marker != kMarkerApp1) return RecordFault::notApp1;
  DigitaRecord record;
  return locateRecord(app1, kDigitaCheckQuery, record);
}

RecordFault digitaImageFault(ByteView segment) {
  if (readBE16(segment, 0) != kMarkerApp1) return RecordFault::notApp1;
  const auto app1 = segmentAt(segment, 0);
  if (!app1) return RecordFault::noTiffHeader;
  return digitaImageFault(*app1);
}

}  // namespace lumquist
