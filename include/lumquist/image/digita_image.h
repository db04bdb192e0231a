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
// publish it whole or not at all at `target`, a path or a folder and a name
// (<lumquist/container/output_file.h>). Each returns its get operation's
// failure, or writeOutputFile's code: 0, RESULT_OUTPUT_EXISTS (exclusive
// mode, something at the path; not a failure), ERR_OUTPUT_REFUSED,
// ERR_CANT_OPEN, ERR_BAD_WRITE or the target's folder preparation's failure.
//
// The object sits on top of the library: it holds what the image container
// reads of a file (<lumquist/container/marker_block.h>) and calls the
// readers of the media and image-info layers on it.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <lumquist/container/bytes.h>
#include <lumquist/container/capture_time.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>
#include <lumquist/container/segment.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

namespace lumquist {

// When load reads the primary image.
enum class PrimaryImageRead {
  onDemand,  // at the first getPrimaryImage, if ever; savePrimaryImage copies it from the file
  atLoad,    // with the rest of the file, in one read, up to kWholeFileReadLimit; a larger file as onDemand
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
  // `sourcePath` is only recorded. The same codes but ERR_CANT_OPEN.
  ResultCode loadFromBytes(ByteView file, std::string_view sourcePath);
  // ERR_NOT_LOADED when empty (nothing changes); otherwise releases everything.
  ResultCode clear();

  bool isLoaded() const { return loaded_; }
  // Whether the contents list has five or more entries; false when empty.
  bool hasAudio() const { return audioPresent_; }
  const std::string& sourcePath() const { return sourcePath_; }
  // Empty views when nothing is loaded.
  ByteView markerBlock() const { return file_.markerBlock; }
  // The first APP1 segment, from its FF E1 marker to the end of the marker block.
  ByteView app1Segment() const { return file_.markerBlock.subspan(app1_.offset); }

  // ERR_NOT_LOADED when nothing is loaded. The first call after a load that
  // left the primary image unread reads the rest of the file, and gives
  // ERR_BAD_READ when the file's size has changed since load or the read
  // comes up short, ERR_INTERNAL when the memory cannot be had; a failed
  // read is not tried again. `image` is empty on every failure.
  ResultCode getPrimaryImage(ByteView& image) const;
  // From memory when it was read, otherwise copied from the file in bounded
  // pieces (<lumquist/container/primary_image.h>): the memory a save takes
  // does not grow with the file.
  ResultCode savePrimaryImage(const OutputTarget& target, OutputMode mode = {}) const;
  // The primary image's length in bytes (0 when nothing is loaded), known
  // without reading it.
  std::uint64_t primaryImageLength() const { return file_.primaryImageLength; }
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
  ResultCode saveThumbnail(const OutputTarget& target, OutputMode mode = {}) const;
  // The thumbnail as a PNG (<lumquist/media/thumbnail_png.h>): getThumbnail's
  // failures, ERR_BAD_DATA_FORMAT when the thumbnail cannot be written as a
  // PNG (thumbnailPngFault says why), ERR_INTERNAL when libpng cannot be loaded
  // or encoding fails.
  ResultCode saveThumbnailPng(const OutputTarget& target, OutputMode mode = {}) const;

  // The screen-nail JPEG with its height and width (0 when a property is
  // absent), written only on success. ERR_NOT_LOADED, or locateScreenNail's
  // failure (<lumquist/media/screen_nail.h>): ERR_NO_SCREEN_NAIL_ENTRY,
  // ERR_NO_SCREEN_NAIL_APP2, ERR_APP_MARKERS_CORRUPT, ERR_SCREEN_NAIL_CORRUPT.
  ResultCode getScreenNail(ByteView& jpeg, std::int32_t& height, std::int32_t& width) const;
  ResultCode saveScreenNail(const OutputTarget& target, OutputMode mode = {}) const;

  // The sound note, gathered afresh at every call into a buffer owned by the
  // object. ERR_NOT_LOADED; ERR_NO_AUDIO when hasAudio() is false; the
  // failures of openAudioStream and nextAudioChunk (<lumquist/media/audio.h>):
  // ERR_NO_AUDIO, ERR_NO_AUDIO_STREAM_ENTRY, ERR_BAD_DATA_FORMAT,
  // ERR_APP_MARKERS_CORRUPT; ERR_INTERNAL when the memory cannot be had.
  // After a failure inside the note `audio` holds the bytes gathered before it.
  ResultCode getAudio(ByteView& audio);
  ResultCode saveAudio(const OutputTarget& target, OutputMode mode = {});

  // The image-info record, decoded to host order
  // (<lumquist/imageinfo/image_info.h>); `out` is written only on success.
  // ERR_NOT_LOADED, or ERR_BAD_DATA_FORMAT when the Exif IFD's last MakerNote
  // is not a whole 1021-byte record whose size field matches its count (load
  // checks the first MakerNote's size field only).
  ResultCode getImageInfo(ImageInfo& out) const;
  // When the photo was taken, from its EXIF (<lumquist/container/capture_time.h>):
  // `out` is nullopt when the file gives no valid DateTimeOriginal.
  // ERR_NOT_LOADED, `out` untouched, when nothing is loaded.
  ResultCode getCaptureTime(std::optional<CaptureTime>& out) const;
  // The report of the record in the given form
  // (<lumquist/imageinfo/report_writer.h>); getImageInfo's failures.
  ResultCode saveImageInfo(const OutputTarget& target, ReportForm form, OutputMode mode = {}) const;
  // The same, in the properties form when propertiesFormat is 1, the text
  // form for every other value.
  ResultCode saveImageInfo(const OutputTarget& target, std::uint8_t propertiesFormat, OutputMode mode = {}) const;

 private:
  // Checks what readMarkerBlock gave and takes it over, or leaves the object empty.
  ResultCode finishLoad(ResultCode read, MarkerBlockFile& file);
  // Back to the empty state.
  void reset();

  std::string sourcePath_;
  // The marker block and the primary image, read or left in the file; the
  // first getPrimaryImage may read it, which is no part of the visible state.
  MarkerBlockFile file_;
  Segment app1_;  // found and checked by load
  bool audioPresent_ = false;
  bool loaded_ = false;
  std::vector<std::uint8_t> audioBuffer_;
};

}  // namespace lumquist
