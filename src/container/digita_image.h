#pragma once

// DigitaImage: one loaded Digita EXIF JPEG file.
//
// Invariants:
// - empty: nothing loaded, every view empty, hasAudio() false. A new object
//   is empty; a failed load() and a successful clear() leave it empty.
// - loaded: the marker block (the consecutive APP segments behind the file's
//   first two bytes) and the primary image (FF D8 followed by every byte of
//   the file behind the marker block) are held; the first APP1 segment lies
//   inside the marker block and passed the Digita check.
// Every view handed out points into buffers owned by the object and stays
// valid until the next load(), clear() or the object's destruction.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "container/bytes.h"
#include "container/output_file.h"
#include "container/result_code.h"

namespace lumquist {

struct ImageInfo;
struct MarkerBlockFile;

class DigitaImage {
 public:
  DigitaImage() = default;
  DigitaImage(const DigitaImage&) = delete;
  DigitaImage& operator=(const DigitaImage&) = delete;

  // Reads the file at `path`. Returns 0, or the first failure's code
  // (ERR_CANT_OPEN, ERR_BAD_READ, ERR_NO_APP_MARKERS, ERR_INTERNAL,
  // ERR_APP1_MARKER_NULL, ERR_NOT_DIGITA_IMAGE); on failure the object is empty.
  ResultCode load(const std::string& path);
  // The same over a file's bytes held in memory; `sourcePath` is only recorded.
  ResultCode loadFromBytes(ByteView file, std::string_view sourcePath);
  // ERR_NOT_LOADED when empty (nothing changes); otherwise releases everything.
  ResultCode clear();

  bool isLoaded() const { return loaded_; }
  // Whether the contents list has five or more entries; false when empty.
  bool hasAudio() const { return audioPresent_; }
  const std::string& sourcePath() const { return sourcePath_; }
  // Empty views when nothing is loaded.
  ByteView markerBlock() const { return markerBlock_; }
  // The first APP1 segment, from its FF E1 marker to the end of the marker block.
  ByteView app1Segment() const { return app1Segment_; }

  // Save operations create their file only after its bytes were obtained;
  // they return the get operation's code, or writeOutputFile's.

  // ERR_NOT_LOADED (and an empty view) when nothing is loaded.
  ResultCode getPrimaryImage(ByteView& image) const;
  ResultCode savePrimaryImage(const std::string& path, OutputMode mode = {}) const;

  // The thumbnail strip of IFD1 with IFD1's height and width.
  ResultCode getThumbnail(ByteView& strip, std::int32_t& height, std::int32_t& width) const;
  ResultCode saveThumbnail(const std::string& path, OutputMode mode = {}) const;

  // The screen-nail JPEG with its height and width.
  ResultCode getScreenNail(ByteView& jpeg, std::int32_t& height, std::int32_t& width) const;
  ResultCode saveScreenNail(const std::string& path, OutputMode mode = {}) const;

  // The sound note, gathered into a buffer owned by the object.
  ResultCode getAudio(ByteView& audio);
  ResultCode saveAudio(const std::string& path, OutputMode mode = {});

  // The image-info record, decoded to host order; `out` is written only on success.
  ResultCode getImageInfo(ImageInfo& out) const;
  // The report of the record: properties form when propertiesFormat is 1,
  // text form for every other value.
  ResultCode saveImageInfo(const std::string& path, std::uint8_t propertiesFormat,
                           OutputMode mode = {}) const;

 private:
  // Writes bytes got from a successful get operation (the save pattern).
  static ResultCode saveBytes(ResultCode got, ByteView bytes, const std::string& path, OutputMode mode);
  // Checks what readMarkerBlock gave and takes it over, or leaves the object empty.
  ResultCode finishLoad(ResultCode read, MarkerBlockFile& file);
  // Back to the empty state.
  void reset();

  std::string sourcePath_;
  // One allocation holds the marker block and, behind it, the primary image.
  std::unique_ptr<std::uint8_t[]> storage_;
  ByteView markerBlock_;
  ByteView app1Segment_;
  ByteView primaryImage_;
  bool audioPresent_ = false;
  bool loaded_ = false;
  std::vector<std::uint8_t> audioBuffer_;
};

}  // namespace lumquist
