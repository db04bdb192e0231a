#pragma once

// Editing JPEG files and EXIF segments: the two operations of the library
// that change data instead of extracting it.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <string>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

// A JPEG file's content with a block of APP segments inserted behind its
// first two bytes. The three pieces, in this order, are the new content;
// they are views into the content and block given, so no byte is copied.
struct InsertedMarkerBlock {
  ByteView start;  // the first two bytes (the start-of-image marker, not examined)
  ByteView block;  // the inserted APP segments
  ByteView rest;   // the old content from offset 2 on, APP segments it held included
};

// Splits `content` for the insertion of `block`. Returns 0, or ERR_BAD_READ
// when the content is shorter than two bytes. `out` is written only on success.
ResultCode insertMarkerBlock(ByteView content, ByteView block, InsertedMarkerBlock& out);

// Rewrites the file at `path` with `block` inserted behind its first two
// bytes: inserting the marker block of a loaded file into its saved primary
// image rebuilds a file that began with FF D8 byte for byte. The new content
// is published as every output is (<lumquist/container/output_file.h>): to a
// temporary file in the file's own folder (a symbolic link at `path` is
// resolved first), with the original's permission bits, which takes the
// original's place only once it is whole; the file then has a new inode
// owned by the caller. With `sync` (the default) the new file and its folder
// are on disk before the call returns. On every failure the original is
// unchanged and no temporary remains.
//
// Returns 0, or:
//   ERR_CANT_STAT  the path does not name anything;
//   ERR_CANT_OPEN  the file is not a regular file, cannot be opened for
//                  reading or for writing, or the temporary file cannot be
//                  created in its folder or take the file's name;
//   ERR_BAD_READ   the file cannot be read whole, or is shorter than two bytes;
//   ERR_BAD_WRITE  a write, the flush to disk or the close failed;
//   ERR_INTERNAL   the file's content cannot be held in memory.
ResultCode insertMarkerBlock(const std::string& path, ByteView block, bool sync = true);

// Writes a new image width and height into the EXIF APP1 segment that starts
// at app1Segment[0], in place: into the value field of every PixelXDimension
// (0xA002) and PixelYDimension (0xA003) entry of the Exif IFD, and, when the
// Exif IFD's last MakerNote is a Digita image-info record whose size field
// matches its count, into the record's imageWidth and imageHeight (offsets
// 108 and 112, big-endian).
//
// A dimension entry is written by its type, in the TIFF byte order: a SHORT
// (TIFF type 3) takes the value in the first two bytes of the value field and
// zeros in the other two, as TIFF left-justifies values shorter than four
// bytes; a value above 65535 does not fit a SHORT, so such an entry becomes a
// LONG. An entry of any other type takes the 32-bit value.
//
// Nothing outside the segment as its own length field declares it, nor
// outside `app1Segment`, is read or written; a structure that would reach
// beyond is left alone, and so are record fields that lie beyond the
// MakerNote's count.
//
// Returns ERR_APP1_MARKER_NULL for an empty view and ERR_NOT_APP1_MARKER when
// the first two bytes are not FF E1; otherwise 0, also when there was nothing
// to change (no Exif IFD, no dimension entries, no Digita record).
ResultCode updateImageDimensions(MutableByteView app1Segment, std::uint32_t width, std::uint32_t height);

// The width and height that a JPEG's frame header declares, the dimensions
// to give updateImageDimensions for that picture: the first SOFn segment
// (FF C0..FF CF but FF C4, FF C8, FF CC) met walking the segments from
// offset 2, before any scan (FF DA) or end of image (FF D9). Fill bytes FF
// and the markers without a length (FF 01, FF D0..FF D7) are stepped over.
// Returns 0; ERR_JPEG_INVALID when the walk meets no frame header, a byte
// other than FF where a marker must be, a length below 2, an end before the
// header's dimensions or a header whose length leaves them out, or when the
// header gives a width or height of 0
// (a height left to a later DNL segment). Nothing outside `jpeg` is read;
// `width` and `height` are written only on success.
ResultCode readFrameSize(ByteView jpeg, std::uint32_t& width, std::uint32_t& height);

}  // namespace lumquist
