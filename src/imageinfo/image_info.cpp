#include <lumquist/imageinfo/image_info.h>

#include <algorithm>

#include <lumquist/container/byte_order.h>

#include "imageinfo/record_layout.h"

namespace lumquist {

ImageInfo decodeImageInfo(std::span<const std::uint8_t, kImageInfoRecordSize> record) {
  const ByteView bytes(record);
  ImageInfo info;
  for (const RecordField& f : kRecordFields) {
    if (f.kind == FieldKind::text) {
      const auto from = bytes.subspan(f.offset, f.size);
      std::copy(from.begin(), from.end(), f.mutableText(info).begin());
    } else if (f.kind == FieldKind::u8) {
      f.store(info, 0, bytes[f.offset]);
    } else {
      for (std::size_t i = 0; i < f.count(); ++i) f.store(info, i, load32(bytes, f.offset + 4 * i, Endian::big));
    }
  }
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

}  // namespace lumquist
