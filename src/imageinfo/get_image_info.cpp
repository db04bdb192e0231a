#include "container/digita_image.h"
#include "container/tiff.h"
#include "imageinfo/image_info.h"

namespace lumquist {

ResultCode getImageInfo(ByteView app1Segment, ImageInfo& out) {
  // The segment's extent: its marker, its length field and what that counts.
  const auto lengthField = readBE16(app1Segment, 2);
  if (!lengthField) return ERR_BAD_DATA_FORMAT;
  const auto tiff = tiffInSegment(app1Segment, std::uint64_t{2} + *lengthField);
  if (!tiff) return ERR_BAD_DATA_FORMAT;

  const auto exifIfd = readExifIfd(*tiff);
  if (!exifIfd) return ERR_BAD_DATA_FORMAT;
  // Of several MakerNote entries the last one counts.
  const auto makerNote = exifIfd->last(kTagMakerNote);
  if (!makerNote || makerNote->count < kImageInfoRecordSize) return ERR_BAD_DATA_FORMAT;

  const auto note = subView(tiff->data, makerNote->value, makerNote->count);
  if (!note) return ERR_BAD_DATA_FORMAT;
  // imageInfoSize is big-endian whatever the TIFF byte order.
  if (readBE32(*note, 4) != makerNote->count) return ERR_BAD_DATA_FORMAT;

  // Bytes beyond the record, in a longer MakerNote, contribute nothing.
  out = decodeImageInfo(note->first<kImageInfoRecordSize>());
  return RESULT_OK;
}

ResultCode DigitaImage::getImageInfo(ImageInfo& out) const {
  if (!isLoaded()) return ERR_NOT_LOADED;
  return lumquist::getImageInfo(app1Segment(), out);
}

}  // namespace lumquist
