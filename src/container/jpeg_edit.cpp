#include <lumquist/container/jpeg_edit.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include <lumquist/container/marker_block.h>

#include "container/maker_note.h"
#include "container/posix_file.h"
#include "container/tiff.h"

namespace lumquist {

ResultCode insertMarkerBlock(ByteView content, ByteView block, InsertedMarkerBlock& out) {
  if (content.size() < 2) return ERR_BAD_READ;
  out = InsertedMarkerBlock{content.first(2), block, content.subspan(2)};
  return RESULT_OK;
}

namespace {

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

// The mkstemp template for a temporary file beside `target`: hidden, named
// after the file, and short enough for any file-name limit.
std::string temporaryTemplate(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  return dir + "." + base + ".XXXXXX";
}

std::optional<std::string> resolvedPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

ResultCode insertMarkerBlock(const std::string& path, ByteView block) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ERR_CANT_STAT;
  // The rename must replace the file the path names, not a link to it.
  const auto target = resolvedPath(path);
  if (!target) return ERR_CANT_STAT;

  PosixFile in(::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.isOpen()) return ERR_CANT_OPEN;
  if (::fstat(in.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return ERR_CANT_OPEN;
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::unique_ptr<std::uint8_t[]> content(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!content) return ERR_INTERNAL;
  if (!readFully(in.fd(), MutableByteView(content.get(), size))) return ERR_BAD_READ;
  in.close();

  InsertedMarkerBlock pieces;
  if (const ResultCode split = insertMarkerBlock(ByteView(content.get(), size), block, pieces); split != RESULT_OK) {
    return split;
  }

  // A file its owner made read-only stays as it is, although the rename
  // below would need only the directory to be writable.
  if (!PosixFile(::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)).isOpen()) return ERR_CANT_OPEN;

  std::string tmpl = temporaryTemplate(*target);
  PosixFile out(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (!out.isOpen()) return ERR_CANT_OPEN;
  TemporaryFile temporary(tmpl);
  if (::fchmod(out.fd(), st.st_mode & 07777) != 0) return ERR_CANT_OPEN;

  for (const ByteView piece : {pieces.start, pieces.block, pieces.rest}) {
    if (!writeFully(out.fd(), piece)) return ERR_BAD_WRITE;
  }
  // On disk before it replaces the original, so that a crash leaves one of
  // the two whole.
  if (::fsync(out.fd()) != 0 || !out.close()) return ERR_BAD_WRITE;
  if (::rename(temporary.path().c_str(), target->c_str()) != 0) return ERR_BAD_WRITE;
  temporary.keep();
  return RESULT_OK;
}

namespace {

// Writes a dimension into the value field of the entry at TIFF offset `at`
// by the entry's type (see the header).
void writeDimension(MutableByteView tiff, Endian order, std::uint64_t at, const IfdEntry& entry,
                    std::uint32_t value) {
  if (entry.type == kTypeShort && value <= 0xFFFF) {
    writeU16(tiff, at + 8, static_cast<std::uint16_t>(value), order);
    writeU16(tiff, at + 10, 0, order);
    return;
  }
  if (entry.type == kTypeShort) writeU16(tiff, at + 2, kTypeLong, order);
  writeU32(tiff, at + 8, value, order);
}

}  // namespace

ResultCode updateImageDimensions(MutableByteView app1Segment, std::uint32_t width, std::uint32_t height) {
  if (app1Segment.empty()) return ERR_APP1_MARKER_NULL;
  if (readBE16(app1Segment, 0) != kMarkerApp1) return ERR_NOT_APP1_MARKER;
  const auto app1 = segmentAt(app1Segment, 0);
  if (!app1) return RESULT_OK;
  ExifIfd exif;
  if (findExifIfd(*app1, exif) != RecordFault::none) return RESULT_OK;

  // Writes go to exactly the bytes the reads were bounded by.
  const MutableByteView data = app1Segment.subspan(kTiffHeaderOffset, exif.tiff.data.size());
  for (std::size_t i = 0; i < exif.ifd.size(); ++i) {
    const IfdEntry e = exif.ifd.entry(i);
    if (e.tag == kTagPixelXDimension) writeDimension(data, exif.tiff.order, exif.ifd.entryOffset(i), e, width);
    if (e.tag == kTagPixelYDimension) writeDimension(data, exif.tiff.order, exif.ifd.entryOffset(i), e, height);
  }

  // The record is tested after the entries were written, which matters only
  // for a record that overlaps them.
  DigitaRecord record;
  if (findRecord(exif, kDimensionUpdateQuery, record) != RecordFault::none) return RESULT_OK;
  const std::uint64_t at = record.makerNote.value;
  writeU32(data, at + kRecordImageWidthOffset, width, Endian::big);
  writeU32(data, at + kRecordImageHeightOffset, height, Endian::big);
  return RESULT_OK;
}

}  // namespace lumquist
