#include <lumquist/imageinfo/report_reader.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "imageinfo/report_rows.h"
#include "platform/memory_stream.h"

namespace lumquist {

namespace {

// Room for 102 label characters and a NUL; the longest key has 34.
constexpr std::size_t kLabelBufferSize = 103;

// fscanf patterns: the label (bounded by the buffer, its length through %n so
// that a NUL inside it cannot pass for its end), the separator, and the
// value as the writer printed it. "%8x" and "%2x" mean what the writer's
// "%08x" and "%02x" print: at most eight or two hexadecimal digits.
struct Patterns {
  const char* text;
  const char* properties;
};

constexpr Patterns patternsFor(Notation n) {
  switch (n) {
    case Notation::decimalWideRead: return {"%102[^\t]%n\t%lu\n", "%102[^=]%n=%lu\n"};
    case Notation::decimal: return {"%102[^\t]%n\t%u\n", "%102[^=]%n=%u\n"};
    case Notation::hex: return {"%102[^\t]%n\t%x\n", "%102[^=]%n=%x\n"};
    case Notation::hexWideRead: return {"%102[^\t]%n\t%lx\n", "%102[^=]%n=%lx\n"};
    case Notation::hex8: return {"%102[^\t]%n\t%8x\n", "%102[^=]%n=%8x\n"};
    case Notation::version: return {"%102[^\t]%n\t%u.%u.%u\n", "%102[^=]%n=%u.%u.%u\n"};
    case Notation::date: return {"%102[^\t]%n\t%2x/%2x/%2x\n", "%102[^=]%n=%2x/%2x/%2x\n"};
    case Notation::time: return {"%102[^\t]%n\t%2x:%2x:%2x\n", "%102[^=]%n=%2x:%2x:%2x\n"};
    case Notation::hundredths:
    case Notation::thousandths:
    case Notation::gain: return {"%102[^\t]%n\t%f\n", "%102[^=]%n=%f\n"};
    case Notation::text:
    case Notation::fileType: return {"%102[^\t]%n", "%102[^=]%n"};
    case Notation::reservedWords:
    case Notation::reservedWordBlankPadded: return {"%102[^\t]%n\t", "%102[^=]%n="};
  }
  return {"", ""};
}

bool labelIs(const char* label, int length, std::string_view expected) {
  return length >= 0 && static_cast<std::size_t>(length) == expected.size() &&
         std::memcmp(label, expected.data(), expected.size()) == 0;
}

// The low 32 bits, in two's complement, of a scanned value times the row's
// factor rounded to the nearest integer (halves away from zero); nullopt for
// an infinity or a NaN.
std::optional<std::uint32_t> unscaled(Notation n, float scanned) {
  double product = 0;
  if (n == Notation::hundredths) product = static_cast<double>(scanned) * 100.0;
  if (n == Notation::thousandths) product = static_cast<double>(scanned) * 1000.0;
  if (n == Notation::gain) product = static_cast<double>(scanned * 65536.0f);
  if (!std::isfinite(product)) return std::nullopt;
  constexpr double kTwoTo32 = 4294967296.0;
  double low = std::fmod(std::round(product), kTwoTo32);  // exact
  if (low < 0) low += kTwoTo32;
  return static_cast<std::uint32_t>(low);
}

// The fscanf calls whose count tells nothing keep it in a variable of their
// own: a fortified build warns about a result that is dropped.
void skipWhitespace(std::FILE* stream) { [[maybe_unused]] const int none = std::fscanf(stream, " "); }

// A character value: the rest of the line, at most capacity - 1 bytes and a
// NUL. The byte that ends it (the line feed, or the first one too many) is
// consumed.
void readText(std::FILE* stream, std::span<char> field) {
  std::size_t stored = 0;
  int c = std::fgetc(stream);
  while (c != EOF && c != '\n' && stored < field.size() - 1) {
    field[stored++] = static_cast<char>(c);
    c = std::fgetc(stream);
  }
  field[stored] = '\0';
}

// The file type: at most four characters of the line, NUL-padded.
void readFileType(std::FILE* stream, std::span<char> field, bool properties) {
  char type[4] = {};
  std::size_t stored = 0;
  while (stored < sizeof type) {
    const int c = std::fgetc(stream);
    if (c == EOF || c == '\n') break;
    type[stored++] = static_cast<char>(c);
  }
  std::size_t from = 0;
  // The writer right-aligns a shorter type with blanks in this form.
  if (properties) {
    while (from < stored && type[from] == ' ') ++from;
  }
  std::size_t i = 0;
  for (; from < stored; ++from) field[i++] = type[from];
  for (; i < field.size(); ++i) field[i] = '\0';
  skipWhitespace(stream);
}

ResultCode readRow(const ReportRow& row, ImageInfo& record, std::FILE* stream, bool properties) {
  const Patterns patterns = patternsFor(row.notation);
  const char* pattern = properties ? patterns.properties : patterns.text;
  const std::string_view expected = properties ? row.key : row.label;
  const RecordField& f = row.recordField();
  char label[kLabelBufferSize] = {};
  int length = -1;

  switch (row.notation) {
    case Notation::decimalWideRead:
    case Notation::hexWideRead: {
      unsigned long v = 0;
      const int n = std::fscanf(stream, pattern, label, &length, &v);
      if (!labelIs(label, length, expected)) return ERR_IMAGE_INFO_FIELD_ORDER;
      // The low 32 bits; the one-byte sndCompressionType keeps the low 8.
      if (n == 2) f.store(record, 0, static_cast<std::uint32_t>(v));
      return RESULT_OK;
    }
    case Notation::decimal:
    case Notation::hex:
    case Notation::hex8: {
      unsigned v = 0;
      const int n = std::fscanf(stream, pattern, label, &length, &v);
      if (!labelIs(label, length, expected)) return ERR_IMAGE_INFO_FIELD_ORDER;
      if (n == 2) f.store(record, 0, v);
      return RESULT_OK;
    }
    case Notation::version:
    case Notation::date:
    case Notation::time: {
      unsigned a = 0, b = 0, c = 0;
      const int n = std::fscanf(stream, pattern, label, &length, &a, &b, &c);
      if (!labelIs(label, length, expected)) return ERR_IMAGE_INFO_FIELD_ORDER;
      if (n != 4) return RESULT_OK;
      // Shifted into place and combined without a range test.
      const std::uint32_t v = row.notation == Notation::version ? (a << 24) | (b << 16) | (c << 8)
                                                                : (a << 16) | (b << 8) | c;
      f.store(record, 0, v);
      return RESULT_OK;
    }
    case Notation::hundredths:
    case Notation::thousandths:
    case Notation::gain: {
      float v = 0;
      const int n = std::fscanf(stream, pattern, label, &length, &v);
      if (!labelIs(label, length, expected)) return ERR_IMAGE_INFO_FIELD_ORDER;
      if (n != 2) return RESULT_OK;
      if (const auto stored = unscaled(row.notation, v)) f.store(record, 0, *stored);
      return RESULT_OK;
    }
    case Notation::text:
    case Notation::fileType: {
      [[maybe_unused]] const int n = std::fscanf(stream, pattern, label, &length);  // the length tells
      if (!labelIs(label, length, expected)) return ERR_IMAGE_INFO_FIELD_ORDER;
      std::fgetc(stream);  // the separator, whatever it is
      if (row.notation == Notation::text) {
        readText(stream, f.mutableText(record));
      } else {
        readFileType(stream, f.mutableText(record), properties);
      }
      return RESULT_OK;
    }
    case Notation::reservedWords:
    case Notation::reservedWordBlankPadded: {
      [[maybe_unused]] const int n = std::fscanf(stream, pattern, label, &length);  // the length tells
      if (!labelIs(label, length, expected)) return ERR_IMAGE_INFO_FIELD_ORDER;
      // The words stand side by side; the width of eight splits them, and
      // the skip of leading blanks reads a blank-padded word as well.
      for (std::size_t i = 0; i < f.count(); ++i) {
        unsigned word = 0;
        if (std::fscanf(stream, "%8x", &word) == 1) f.store(record, i, word);
      }
      skipWhitespace(stream);
      return RESULT_OK;
    }
  }
  return ERR_INTERNAL;
}

ResultCode readRows(ImageInfo* record, std::FILE* stream, bool properties) {
  if (record == nullptr || stream == nullptr) return ERR_INTERNAL;
  if (properties) {
    // One leading comment line, whatever its length.
    char comment[kLabelBufferSize];
    if (std::fscanf(stream, "#%102[^\n]", comment) == 1) {
      [[maybe_unused]] const int none = std::fscanf(stream, "%*[^\n]");
      skipWhitespace(stream);
    }
  }
  for (const ReportRow& row : kReportRows) {
    const ResultCode rc = readRow(row, *record, stream, properties);
    if (rc != RESULT_OK) return rc;
  }
  return RESULT_OK;
}

}  // namespace

ResultCode readImageInfoText(ImageInfo* record, std::FILE* stream) { return readRows(record, stream, false); }

ResultCode readImageInfoProperties(ImageInfo* record, std::FILE* stream) { return readRows(record, stream, true); }

ResultCode readImageInfo(const char* path, ImageInfo& record) {
  if (path == nullptr) return ERR_INTERNAL;
  const std::string_view p(path);
  constexpr std::string_view kText = ".txt";
  constexpr std::string_view kProperties = ".properties";
  bool properties = false;
  if (p.ends_with(kText)) {
    properties = false;
  } else if (p.size() > kProperties.size() && p.ends_with(kProperties)) {
    properties = true;
  } else {
    return ERR_IMAGE_INFO_FILE_TYPE;
  }
  std::FILE* stream = platform::openFileStream(path);
  if (stream == nullptr) return ERR_CANT_OPEN;
  const ResultCode rc = readRows(&record, stream, properties);
  std::fclose(stream);
  return rc;
}

ResultCode readImageInfo(const std::string& path, ImageInfo& record) { return readImageInfo(path.c_str(), record); }

ResultCode readImageInfoBytes(ByteView report, ReportForm form, ImageInfo& record) {
  if (form != ReportForm::text && form != ReportForm::properties) return ERR_IMAGE_INFO_FILE_TYPE;
  const bool properties = form == ReportForm::properties;
  std::FILE* stream = platform::openMemoryStream(report);
  if (stream == nullptr) return ERR_INTERNAL;
  const ResultCode rc = readRows(&record, stream, properties);
  std::fclose(stream);
  return rc;
}

}  // namespace lumquist
