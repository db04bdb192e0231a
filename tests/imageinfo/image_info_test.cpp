#include <lumquist/imageinfo/image_info.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <random>
#include <string_view>

#include <lumquist/container/byte_order.h>

#include "fixtures/image_info_record.h"
#include "imageinfo/record_layout.h"
#include "samples.h"

namespace lumquist {
namespace {

using test::differingFields;

ImageInfoBytes randomBytes(std::uint32_t seed) {
  std::mt19937 rng(seed);
  ImageInfoBytes bytes;
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void put(ImageInfoBytes& bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t v : values) bytes[at++] = v;
}

TEST(ImageInfoRecord, DecodesBigEndianNumbersAtTheirOffsets) {
  ImageInfoBytes bytes{};
  put(bytes, 0, {0x01, 0x02, 0x03, 0x04});
  put(bytes, 184, {0xFF, 0xFF, 0xFF, 0x6A});
  put(bytes, 200, {0xFF, 0xFF, 0xFF, 0x6A});
  put(bytes, 352, {0x00, 0x00, 0x01, 0x60});
  // The sound section: a one-byte type, then numbers at odd offsets.
  put(bytes, 996, {0x07, 0x00, 0x00, 0x1F, 0x40, 0x00, 0x00, 0x3E, 0x80});
  put(bytes, 1017, {0xA1, 0xA2, 0xA3, 0xA4});

  const ImageInfo r = decodeImageInfo(bytes);
  EXPECT_EQ(r.imageInfoVersion, 0x01020304u);
  EXPECT_EQ(r.exposureValue, 4294967146u);
  EXPECT_EQ(r.programShift, -150);
  EXPECT_EQ(r.imageGroupData1, 352u);
  EXPECT_EQ(r.sndCompressionType, 7);
  EXPECT_EQ(r.sndSampleSize, 8000u);
  EXPECT_EQ(r.sndSampleRate, 16000u);
  EXPECT_EQ(r.soundReserved[3], 0xA1A2A3A4u);
}

// The fixtures' record builder keeps a layout of its own: every field set
// there by name, to a value of its own, must arrive in the member of that name.
TEST(ImageInfoRecord, EveryFieldLandsInTheMemberOfItsName) {
  fixtures::RecordBuilder builder;
  std::uint32_t next = 0x01010101;
  for (const RecordField& f : kRecordFields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fixtures::RecordBuilder::offsetOf(f.name), f.offset);
    EXPECT_EQ(fixtures::RecordBuilder::sizeOf(f.name), f.size);
    if (f.kind == FieldKind::text) {
      builder.setText(f.name, std::string(f.size, static_cast<char>('A' + f.offset % 26)));
    } else {
      for (std::size_t i = 0; i < f.count(); ++i) builder.set(f.name, i, f.kind == FieldKind::u8 ? 0xC3 : next++);
    }
  }
  const ImageInfoBytes bytes = [&] {
    ImageInfoBytes b;
    const auto v = builder.bytes();
    std::copy(v.begin(), v.end(), b.begin());
    return b;
  }();
  const ImageInfo r = decodeImageInfo(bytes);
  for (const RecordField& f : kRecordFields) {
    SCOPED_TRACE(f.name);
    if (f.kind == FieldKind::text) {
      EXPECT_EQ(std::string(f.text(r).begin(), f.text(r).end()), std::string(f.size, static_cast<char>('A' + f.offset % 26)));
    } else {
      for (std::size_t i = 0; i < f.count(); ++i) EXPECT_EQ(f.load(r, i), builder.get(f.name, i));
    }
  }
}

TEST(ImageInfoRecord, CopiesCharacterFieldsByteForByte) {
  ImageInfoBytes bytes{};
  const std::string_view full = "0123456789abcdefghijklmnopqrstuv";  // all 32 bytes of vendorName
  std::memcpy(bytes.data() + 8, full.data(), 32);
  put(bytes, 40, {'A', 0, 'x', 'y'});  // productName: bytes behind the NUL travel too
  put(bytes, 128, {'J', 'P', 'E', 'G'});

  const ImageInfo r = decodeImageInfo(bytes);
  EXPECT_EQ(std::string_view(r.vendorName, 32), full);
  EXPECT_EQ(std::string_view(r.productName, 4), std::string_view("A\0xy", 4));
  EXPECT_EQ(std::string_view(r.imageFileType, 4), "JPEG");
  EXPECT_EQ(encodeImageInfo(r), bytes);
}

TEST(ImageInfoRecord, EncodeInvertsDecode) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const ImageInfoBytes bytes = randomBytes(seed);
    const ImageInfo r = decodeImageInfo(bytes);
    EXPECT_EQ(encodeImageInfo(r), bytes) << "seed " << seed;
    EXPECT_TRUE(differingFields(decodeImageInfo(encodeImageInfo(r)), r).empty());
  }
}

// Decoding into a record that held another one leaves nothing of the old.
TEST(ImageInfoRecord, DecodingIntoARecordOverwritesEveryField) {
  const ImageInfoBytes bytes = randomBytes(7);
  ImageInfo reused = decodeImageInfo(randomBytes(8));
  decodeImageInfo(bytes, reused);
  EXPECT_TRUE(differingFields(reused, decodeImageInfo(bytes)).empty());
  EXPECT_TRUE(reused == decodeImageInfo(bytes));
}

// After the conversion every four-byte number reads in host order as the
// decoder sees it; everything else is untouched.
TEST(ImageInfoRecord, ConvertBringsEveryNumberToHostOrder) {
  const ImageInfoBytes original = randomBytes(7);
  const ImageInfo decoded = decodeImageInfo(original);
  ImageInfoBytes converted = original;
  convertImageInfo(converted);

  std::size_t words = 0;
  for (const RecordField& f : kRecordFields) {
    SCOPED_TRACE(f.name);
    if (f.kind == FieldKind::text || f.kind == FieldKind::u8) {
      EXPECT_TRUE(std::equal(converted.begin() + f.offset, converted.begin() + f.offset + f.size,
                             original.begin() + f.offset));
      continue;
    }
    for (std::size_t i = 0; i < f.count(); ++i, ++words) {
      std::uint32_t host = 0;
      std::memcpy(&host, converted.data() + f.offset + 4 * i, 4);
      EXPECT_EQ(host, f.load(decoded, i));
    }
  }
  EXPECT_EQ(words, 110u);

  convertImageInfo(converted);
  EXPECT_EQ(converted, original);
}

TEST(ImageInfoRecord, ConvertOnLittleEndianHostReversesNumbers) {
  if (hostIsBigEndian()) GTEST_SKIP() << "the conversion changes nothing on a big-endian host";
  ImageInfoBytes bytes{};
  put(bytes, 0, {0x01, 0x02, 0x03, 0x04});
  put(bytes, 996, {0x07, 0x11, 0x22, 0x33, 0x44});
  convertImageInfo(bytes);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[996], 0x07);
  EXPECT_EQ(bytes[997], 0x44);
  EXPECT_EQ(bytes[1000], 0x11);
}

}  // namespace
}  // namespace lumquist
