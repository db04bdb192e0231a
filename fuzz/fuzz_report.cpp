// Fuzz target: the image-info report reader on arbitrary text, in both forms,
// and the writer and reader against each other.
//
// readImageInfoBytes runs the form reader that readImageInfo runs on a file,
// over a stream on the bytes in memory. The record is heap-allocated on its
// own so that a write past any field's end is caught by AddressSanitizer.
//
// An input of 1021 bytes or more also serves, by its first 1021 bytes, as a
// record (big-endian, as in a MakerNote): its texts are made short enough to
// fit and free of line feeds, it is written in each form and read back, and
// what comes back must equal it except for what a report does not carry: the
// low byte of the two versions, bits 31-24 of date and time, the white-balance
// gains (printed with four decimals), scaled values too large for single
// precision, and text bytes behind the terminator.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_reader.h>
#include <lumquist/imageinfo/report_writer.h>

#include "imageinfo/record_layout.h"
#include "imageinfo/report_rows.h"

#include "require.h"

using namespace lumquist;

namespace {

// At most `keep` characters up to the first NUL, zeros behind it. A text
// keeps every byte but the line feed that ends its row; a file type is made
// of letters (a leading blank is not carried by the properties form).
void makeCarried(std::span<char> text, std::size_t keep, bool letters) {
  bool ended = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0' || i >= keep) ended = true;
    if (ended) {
      text[i] = '\0';
    } else if (letters) {
      text[i] = static_cast<char>('A' + static_cast<unsigned char>(text[i]) % 26);
    } else if (text[i] == '\n') {
      text[i] = 'n';
    }
  }
}

// Single precision holds a scaled value exactly below this magnitude.
constexpr std::uint32_t kExactScaled = 1u << 22;

bool scaledTooLarge(const RecordField& f, std::uint32_t value) {
  if (f.kind == FieldKind::i32) {
    const auto v = static_cast<std::int32_t>(value);
    return v >= static_cast<std::int32_t>(kExactScaled) || v <= -static_cast<std::int32_t>(kExactScaled);
  }
  return value >= kExactScaled;
}

void roundTrip(ByteView input) {
  if (input.size() < kImageInfoRecordSize) return;
  const auto record = std::make_unique<ImageInfo>(decodeImageInfo(input.first<kImageInfoRecordSize>()));
  for (const ReportRow& row : kReportRows) {
    const RecordField& f = row.recordField();
    // A text keeps at most its width - 1 characters; the file type all four.
    if (row.notation == Notation::text) makeCarried(f.mutableText(*record), f.size - 1u, false);
    if (row.notation == Notation::fileType) makeCarried(f.mutableText(*record), f.size, true);
  }

  // What must come back, and the fields left out of the comparison.
  const auto expected = std::make_unique<ImageInfo>(*record);
  const auto unread = [](ImageInfo& r, const ReportRow& row) {
    const RecordField& f = row.recordField();
    if (!f.isNumeric()) return;
    const std::uint32_t v = f.load(r, 0);
    switch (row.notation) {
      case Notation::version: f.store(r, 0, v & 0xFFFFFF00u); break;
      case Notation::date:
      case Notation::time: f.store(r, 0, v & 0x00FFFFFFu); break;
      case Notation::gain: f.store(r, 0, 0); break;
      default: break;
    }
  };
  for (const ReportRow& row : kReportRows) unread(*expected, row);

  for (const ReportForm form : {ReportForm::text, ReportForm::properties}) {
    const std::string report = formatImageInfo(*record, form);
    const auto back = std::make_unique<ImageInfo>();
    const ResultCode got = readImageInfoBytes(
        ByteView(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()), form, *back);
    require(got == RESULT_OK, "a written report reads back");
    for (const ReportRow& row : kReportRows) {
      const RecordField& f = row.recordField();
      if (row.notation == Notation::gain) f.store(*back, 0, 0);
      const bool scaled = row.notation == Notation::hundredths || row.notation == Notation::thousandths;
      if (scaled && scaledTooLarge(f, f.load(*record, 0))) {
        f.store(*back, 0, 0);
        f.store(*expected, 0, 0);
      }
    }
    require(*back == *expected, form == ReportForm::properties ? "properties report reads back into its record"
                                                               : "text report reads back into its record");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView report(data, size);
  for (const ReportForm form : {ReportForm::text, ReportForm::properties}) {
    const auto record = std::make_unique<ImageInfo>();
    if (readImageInfoBytes(report, form, *record) == RESULT_OK) {
      (void)formatImageInfo(*record, form);
    }
  }
  roundTrip(report);
  return 0;
}
