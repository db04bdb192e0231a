#pragma once

// DigitaImage: one loaded Digita EXIF JPEG file.
//
// Invariants:
// - empty: nothing loaded, every view empty, hasAudio() false. A new object
//   is empty; a failed load() and a successful clear() leave it empty.
// - loaded: the marker block (the consecutive APP segments behind the file's
//   first two bytes) is held; the first APP1 segment lies inside it and
//   passed the Digita check. The primary image (FF D8 followed by every byte
//   of the file behind the marker block) is held too, or, when load did not
//   read it, the file stays open until it is first asked for.
// Every view handed out points into buffers owned by the object and stays
// valid until the next load(), clear() or the object's destruction.
// One object is not to be used from two threads at once, const members
// included: the first getPrimaryImage may read the file.
//
// Save operations create their file only after its bytes were obtained, and
// publish it whole or not at all (<lumquist/container/output_file.h>). Each
// returns its get operation's failure, or writeOutputFile's code: 0,
// RESULT_OUTPUT_EXISTS (exclusive mode, something at the path; not a
// failure), ERR_OUTPUT_REFUSED, ERR_CANT_OPEN or ERR_BAD_WRITE.
//
// The members are defined beside the readers they call, each in its layer's
// library (src/<layer>/); no container code calls the media or image-info
// members:
//   container/digita_image.cpp     load, loadFromBytes, clear, the primary image, saveBytes
//   media/thumbnail.cpp            getThumbnail, saveThumbnail
//   media/thumbnail_png.cpp        saveThumbnailPng
//   media/screen_nail.cpp          getScreenNail, saveScreenNail
//   media/audio.cpp                getAudio, saveAudio
//   imageinfo/get_image_info.cpp   getImageInfo
//   imageinfo/save_image_info.cpp  saveImageInfo

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/bytes.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>
#include <lumquist/container/segment.h>

namespace lumquist {

struct ImageInfo;
enum class ReportForm : std::uint8_t;

// When load reads the primary image.
enum class PrimaryImageRead {
  onDemand,  // at the first getPrimaryImage or savePrimaryImage, if ever
  atLoad,    // with the rest of the file, in one read
};

class DigitaImage {
 public:
  DigitaImage();
  DigitaImage(const DigitaImage&) = delete;
  DigitaImage& operator=(const DigitaImage&) = delete;
  ~DigitaImage();

  // Reads the file at `path`: its head, as far as the marker block goes, and
  // the primary image as `primary` says. Returns 0, or the first failure's
  // code (ERR_CANT_OPEN, ERR_BAD_READ, ERR_NO_APP_MARKERS, ERR_INTERNAL,
  // ERR_APP1_MARKER_NULL, ERR_NOT_DIGITA_IMAGE); on failure the object is
  // empty. While the primary image is unread the file stays open (one
  // descriptor, closed by clear(), the next load or destruction).
  ResultCode load(const std::string& path, PrimaryImageRead primary = PrimaryImageRead::onDemand);
  // The same over a file's bytes held in memory, all of them kept;
  // `sourcePath` is only recorded. The same codes but ERR_CANT_OPEN;
  // ERR_BAD_READ for more than 4 GiB.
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
  ByteView app1Segment() const { return markerBlock_.subspan(app1_.offset); }

  // ERR_NOT_LOADED when nothing is loaded. The first call after a load that
  // left the primary image unread reads the rest of the file, and gives
  // ERR_BAD_READ when the file's size has changed since load or the read
  // comes up short, ERR_INTERNAL when the memory cannot be had; a failed
  // read is not tried again. `image` is empty on every failure.
  ResultCode getPrimaryImage(ByteView& image) const;
  ResultCode savePrimaryImage(const std::string& path, OutputMode mode = {}) const;
  // The primary image's length in bytes (0 when nothing is loaded), known
  // without reading it.
  std::uint32_t primaryImageLength() const { return primaryImageLength_; }
  // Whether the primary image ends with the end-of-image marker FF D9. When
  // it is unread, only the file's last two bytes are read: ERR_BAD_READ when
  // the file's size has changed since load, the read comes up short, or an
  // earlier read of the primary image failed. ERR_NOT_LOADED when nothing is
  // loaded. `endsWithEoi` is written only on success.
  ResultCode primaryImageEndsWithEoi(bool& endsWithEoi) const;

  // The thumbnail strip of IFD1 with IFD1's height and width (0 when a tag
  // is absent), written only on success. ERR_NOT_LOADED, or locateThumbnail's
  // failure (<lumquist/media/thumbnail.h>): ERR_APP1_MARKER_NULL,
  // ERR_APP_MARKERS_CORRUPT, ERR_NO_THUMBNAIL.
  ResultCode getThumbnail(ByteView& strip, std::int32_t& height, std::int32_t& width) const;
  // The strip's bytes as they stand.
  ResultCode saveThumbnail(const std::string& path, OutputMode mode = {}) const;
  // The thumbnail as a PNG (<lumquist/media/thumbnail_png.h>): getThumbnail's
  // failures, ERR_BAD_DATA_FORMAT when the thumbnail cannot be written as a
  // PNG (thumbnailPngFault says why), ERR_INTERNAL when libpng cannot be loaded
  // or encoding fails.
  ResultCode saveThumbnailPng(const std::string& path, OutputMode mode = {}) const;

  // The screen-nail JPEG with its height and width (0 when a property is
  // absent), written only on success. ERR_NOT_LOADED, or locateScreenNail's
  // failure (<lumquist/media/screen_nail.h>): ERR_NO_SCREEN_NAIL_ENTRY,
  // ERR_NO_SCREEN_NAIL_APP2, ERR_APP_MARKERS_CORRUPT, ERR_SCREEN_NAIL_CORRUPT.
  ResultCode getScreenNail(ByteView& jpeg, std::int32_t& height, std::int32_t& width) const;
  ResultCode saveScreenNail(const std::string& path, OutputMode mode = {}) const;

  // The sound note, gathered afresh at every call into a buffer owned by the
  // object. ERR_NOT_LOADED; ERR_NO_AUDIO when hasAudio() is false; the
  // failures of openAudioStream and nextAudioChunk (<lumquist/media/audio.h>):
  // ERR_NO_AUDIO, ERR_NO_AUDIO_STREAM_ENTRY, ERR_BAD_DATA_FORMAT,
  // ERR_APP_MARKERS_CORRUPT; ERR_INTERNAL when the memory cannot be had.
  // After a failure inside the note `audio` holds the bytes gathered before it.
  ResultCode getAudio(ByteView& audio);
  ResultCode saveAudio(const std::string& path, OutputMode mode = {});

  // The image-info record, decoded to host order
  // (<lumquist/imageinfo/image_info.h>); `out` is written only on success.
  // ERR_NOT_LOADED, or ERR_BAD_DATA_FORMAT when the Exif IFD's last MakerNote
  // is not a whole 1021-byte record whose size field matches its count (load
  // checks the first MakerNote's size field only).
  ResultCode getImageInfo(ImageInfo& out) const;
  // The report of the record in the given form
  // (<lumquist/imageinfo/report_writer.h>); getImageInfo's failures.
  ResultCode saveImageInfo(const std::string& path, ReportForm form, OutputMode mode = {}) const;
  // The same, in the properties form when propertiesFormat is 1, the text
  // form for every other value.
  ResultCode saveImageInfo(const std::string& path, std::uint8_t propertiesFormat, OutputMode mode = {}) const;

 private:
  // Writes bytes got from a successful get operation (the save pattern).
  static ResultCode saveBytes(ResultCode got, ByteView bytes, const std::string& path, OutputMode mode);
  // Checks what readMarkerBlock gave and takes it over, or leaves the object empty.
  ResultCode finishLoad(ResultCode read, MarkerBlockFile& file);
  // Back to the empty state.
  void reset();

  std::string sourcePath_;
  // One allocation holds the marker block and, behind it, the primary image
  // when load read it.
  std::unique_ptr<std::uint8_t[]> storage_;
  ByteView markerBlock_;
  Segment app1_;  // found and checked by load
  // Otherwise the first getPrimaryImage reads it into a buffer of its own;
  // what it changes is no part of the object's visible state.
  mutable std::unique_ptr<UnreadPrimaryImage> unread_;
  mutable std::unique_ptr<std::uint8_t[]> primaryStorage_;
  mutable ByteView primaryImage_;
  std::uint32_t primaryImageLength_ = 0;
  bool audioPresent_ = false;
  bool loaded_ = false;
  std::vector<std::uint8_t> audioBuffer_;
};

}  // namespace lumquist
