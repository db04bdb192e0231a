#include <gtest/gtest.h>

#include <string>

#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

#include "fixtures/digita_file.h"
#include "fixtures/exact_copies.h"
#include "fixtures/exif_builder.h"
#include "fixtures/image_info_record.h"
#include "imageinfo/image_info_fault.h"

namespace lumquist {
namespace {

using fixtures::Bytes;
using fixtures::ExifBuilder;
using fixtures::RecordBuilder;
using fixtures::TiffEntry;

ImageInfo decoded(const Bytes& record) { return decodeImageInfo(std::span<const std::uint8_t, 1021>(record.data(), 1021)); }

// A record no decoded MakerNote of these tests holds, to show `out` untouched.
ImageInfo sentinel() {
  ImageInfo r;
  r.imageWidth = 0xDEAD;
  r.vendorName[0] = '?';
  return r;
}

TEST(GetImageInfo, DecodesTheMakerNoteInEitherByteOrder) {
  const Bytes record = RecordBuilder::realistic().setSigned("programShift", -150).bytes();
  std::string reports[2];
  int i = 0;
  for (const Endian order : {Endian::little, Endian::big}) {
    SCOPED_TRACE(order == Endian::little ? "II" : "MM");
    const Bytes app1 = ExifBuilder().order(order).makerNote(record).bytes();
    ImageInfo out;
    ASSERT_EQ(getImageInfo(app1, out), RESULT_OK);
    EXPECT_EQ(out, decoded(record));
    EXPECT_EQ(out.programShift, -150);
    reports[i++] = formatImageInfo(out, ReportForm::text);
  }
  EXPECT_EQ(reports[0], reports[1]);
}

TEST(GetImageInfo, LongerMakerNoteGivesItsFirst1021Bytes) {
  Bytes note = RecordBuilder().set("imageWidth", 640).bytes();
  note.resize(1024, 0xEE);
  note[4] = 0x00, note[5] = 0x00, note[6] = 0x04, note[7] = 0x00;  // imageInfoSize 1024
  ImageInfo out;
  ASSERT_EQ(getImageInfo(ExifBuilder().makerNote(note).bytes(), out), RESULT_OK);
  EXPECT_EQ(out.imageInfoSize, 1024u);
  EXPECT_EQ(out.imageWidth, 640u);
  EXPECT_EQ(out.soundReserved[3], 0u);
}

// Of several MakerNote entries the last one counts.
TEST(GetImageInfo, TheLastMakerNoteEntryCounts) {
  // The builder's own entry comes first; a second one, pointing at the same
  // bytes with another count, is appended behind it.
  const auto withSecondEntry = [](ExifBuilder b, std::uint32_t count) {
    const std::uint32_t offset = ExifBuilder(b).exifEntry({}).layout().makerNoteOffset;
    return b.exifEntry({0x927C, fixtures::kTiffUndefined, count, offset}).bytes();
  };
  ImageInfo out;
  EXPECT_EQ(getImageInfo(withSecondEntry(ExifBuilder(), 1022), out), ERR_BAD_DATA_FORMAT);
  EXPECT_EQ(imageInfoFault(withSecondEntry(ExifBuilder(), 1022)), RecordFault::sizeMismatch);
  EXPECT_EQ(getImageInfo(withSecondEntry(ExifBuilder().makerNoteCount(1030), 1021), out), RESULT_OK);
}

struct BadCase {
  const char* name;
  std::function<Bytes()> app1;
  RecordFault fault;
};

TEST(GetImageInfo, MalformedSegmentsAreBadDataFormat) {
  const auto withRecordSize = [](std::uint32_t size) { return RecordBuilder().set("imageInfoSize", size).bytes(); };
  using F = RecordFault;
  const BadCase cases[] = {
      {"no Exif IFD pointer", [] { return ExifBuilder().omitExifPointer().bytes(); }, F::noExifPointer},
      {"no MakerNote", [] { return ExifBuilder().omitMakerNote().bytes(); }, F::noMakerNote},
      {"size field one more than the count",
       [&] { return ExifBuilder().makerNote(withRecordSize(1022)).makerNoteCount(1021).bytes(); }, F::sizeMismatch},
      {"size field one less than the count",
       [&] { return ExifBuilder().makerNote(withRecordSize(1020)).makerNoteCount(1021).bytes(); }, F::sizeMismatch},
      {"1024-byte MakerNote with a count of 1000",
       [] {
         Bytes note = RecordBuilder().set("imageInfoSize", 1024).bytes();
         note.resize(1024);
         return ExifBuilder().makerNote(note).makerNoteCount(1000).bytes();
       }, F::makerNoteTooShort},
      // Size and count agree, but the record does not fit.
      {"count below the record's size",
       [] {
         Bytes note = RecordBuilder().set("imageInfoSize", 1020).bytes();
         note.resize(1020);
         return ExifBuilder().makerNote(note).bytes();
       }, F::makerNoteTooShort},
      {"MakerNote running past the segment",
       [] {
         Bytes note = RecordBuilder().set("imageInfoSize", 1100).bytes();
         return ExifBuilder().makerNote(note).makerNoteCount(1100).omitIfd1().bytes();
       }, F::makerNoteOutside},
      {"MakerNote offset near 2^32",
       [] {
         return ExifBuilder().omitMakerNote().exifEntry({0x927C, fixtures::kTiffUndefined, 1021, 0xFFFFFFF0}).bytes();
       }, F::makerNoteOutside},
      {"MakerNote count near 2^32",
       [] {
         return ExifBuilder()
             .makerNote(RecordBuilder().set("imageInfoSize", 0xFFFFFFFF).bytes())
             .makerNoteCount(0xFFFFFFFF)
             .bytes();
       },
       F::makerNoteOutside},
      {"Exif IFD pointer past the segment",
       [] { return ExifBuilder().omitExifPointer().ifd0Entry({0x8769, fixtures::kTiffLong, 1, 0xFFFFFFFE}).bytes(); },
       F::exifIfdOutside},
      {"Exif IFD entry count past the segment",
       [] {
         ExifBuilder b;
         Bytes app1 = b.bytes();
         const std::size_t count = b.layout().tiffStart + b.layout().exifIfd;
         app1[count] = app1[count + 1] = 0xFF;  // 65535 entries
         return app1;
       }, F::exifIfdOutside},
      {"IFD0 entry count past the segment",
       [] {
         Bytes app1 = ExifBuilder().bytes();
         app1[18] = app1[19] = 0xFF;
         return app1;
       }, F::ifd0Outside},
      // Every byte is there, but beyond the segment's own length field.
      {"MakerNote beyond the length field",
       [] {
         ExifBuilder b;
         const auto layout = b.layout();
         const auto end = layout.tiffStart + layout.makerNoteOffset + 1020;  // one byte short of the record
         return b.lengthField(static_cast<std::uint16_t>(end - 2)).bytes();
       }, F::makerNoteOutside},
      {"length field too short for a TIFF header", [] { return ExifBuilder().lengthField(9).bytes(); },
       F::noTiffHeader},
      {"segment of three bytes", [] { return Bytes{0xFF, 0xE1, 0x00}; }, F::noTiffHeader},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes app1 = c.app1();
    ImageInfo out = sentinel();
    EXPECT_EQ(getImageInfo(app1, out), ERR_BAD_DATA_FORMAT);
    EXPECT_EQ(imageInfoFault(app1), c.fault);
    EXPECT_EQ(out, sentinel());
  }
}

// Every prefix of a good segment gives a defined result and reads nothing
// outside it (the sanitizers watch).
TEST(GetImageInfo, TruncatedSegments) {
  const Bytes app1 = ExifBuilder().order(Endian::big).bytes();
  const auto layout = ExifBuilder().order(Endian::big).layout();
  const std::size_t recordEnd = layout.tiffStart + layout.makerNoteOffset + 1021;
  fixtures::forEachExactPrefix(app1, [&](ByteView prefix) {
    if (testing::Test::HasFatalFailure()) return;  // one failure says it
    const std::size_t n = prefix.size();
    ImageInfo out = sentinel();
    const ResultCode rc = getImageInfo(prefix, out);
    ASSERT_EQ(rc, n >= recordEnd ? RESULT_OK : ERR_BAD_DATA_FORMAT) << n << " bytes";
    if (rc != RESULT_OK) {
      ASSERT_EQ(out, sentinel());
    }
  });
}

}  // namespace
}  // namespace lumquist
