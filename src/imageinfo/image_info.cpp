#include <lumquist/imageinfo/image_info.h>

#include <algorithm>
#include <utility>

#include <lumquist/container/byte_order.h>

#include "container/maker_note.h"
#include "imageinfo/record_layout.h"

namespace lumquist {

namespace {

using RecordBytes = std::span<const std::uint8_t, kImageInfoRecordSize>;

// One field of kRecordFields, its offset, size and accessor constants of this
// instance, so that a number is a single big-endian load stored straight into
// its member rather than a walk of the table with a call per field.
template <std::size_t I>
void decodeField(RecordBytes bytes, ImageInfo& info) {
  constexpr RecordField f = kRecordFields[I];
  const auto from = bytes.subspan<f.offset, f.size>();
  if constexpr (f.kind == FieldKind::text) {
    std::copy(from.begin(), from.end(), f.mutableText(info).begin());
  } else if constexpr (f.kind == FieldKind::u8) {
    f.store(info, 0, from[0]);
  } else {
    for (std::size_t i = 0; i < f.count(); ++i) f.store(info, i, load32(from, 4 * i, Endian::big));
  }
}

template <std::size_t... I>
void decodeFields(RecordBytes bytes, ImageInfo& info, std::index_sequence<I...>) {
  (decodeField<I>(bytes, info), ...);
}

}  // namespace

void decodeImageInfo(RecordBytes record, ImageInfo& out) {
  decodeFields(record, out, std::make_index_sequence<kRecordFields.size()>());
}

ImageInfo decodeImageInfo(RecordBytes record) {
  ImageInfo info;
  decodeImageInfo(record, info);
  return info;
}

ImageInfoBytes encodeImageInfo(const ImageInfo& info) {
  ImageInfoBytes bytes{};
  for (const RecordField& f : kRecordFields) {
    if (f.kind == FieldKind::text) {
      const auto from = f.text(info);
      std::copy(from.begin(), from.end(), bytes.begin() + f.offset);
    } else if (f.kind == FieldKind::u8) {
      bytes[f.offset] = static_cast<std::uint8_t>(f.load(info, 0));
    } else {
      for (std::size_t i = 0; i < f.count(); ++i) writeU32(bytes, f.offset + 4 * i, f.load(info, i), Endian::big);
    }
  }
  return bytes;
}

void convertImageInfo(std::span<std::uint8_t, kImageInfoRecordSize> record) {
  if (hostIsBigEndian()) return;
  for (const RecordField& f : kRecordFields) {
    if (f.kind != FieldKind::u32 && f.kind != FieldKind::i32 && f.kind != FieldKind::words) continue;
    for (std::size_t i = 0; i < f.count(); ++i) {
      const auto word = record.subspan(f.offset + 4 * i, 4);
      std::reverse(word.begin(), word.end());
    }
  }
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
