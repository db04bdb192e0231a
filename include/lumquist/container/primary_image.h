#pragma once

// The primary image of a file read by readMarkerBlock
// (<lumquist/container/marker_block.h>): FF D8 followed by every byte of the
// file behind its marker block. When readMarkerBlock did not read it, the
// file stays open, and these read what they need of it: a file whose size
// has changed since is not read (ERR_BAD_READ), and once a read of it has
// failed, none is tried again.

#include <lumquist/cxx20.h>

#include <lumquist/container/bytes.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

// The whole primary image, read into memory on the first call when it was
// not read with the marker block (the file is closed after that read).
// Returns 0; ERR_BAD_READ when the file is not open (never was, or an
// earlier read failed), its size changed or the read comes up short;
// ERR_INTERNAL when the memory cannot be had. `image` is empty on failure.
ResultCode getPrimaryImage(const MarkerBlockFile& file, ByteView& image);

// Whether the primary image ends with the end-of-image marker FF D9. When
// it is unread, only the file's last two bytes are read. ERR_BAD_READ as
// getPrimaryImage gives it; `endsWithEoi` is written only on success.
ResultCode primaryImageEndsWithEoi(const MarkerBlockFile& file, bool& endsWithEoi);

// Publishes the primary image as `target` (<lumquist/container/output_file.h>):
// from memory when it was read, otherwise copied from the file in bounded
// pieces without reading it into memory, so that a save costs the same
// memory for a file of any size. ERR_BAD_READ as getPrimaryImage gives it
// (before anything is published), or writeOutputFile's codes. `block`, when
// not empty, is inserted behind the FF D8 as insertMarkerBlock
// (<lumquist/container/jpeg_edit.h>) inserts it: APP segments to carry into
// the output (the file's own EXIF segment); it is written from memory
// either way, so the unread primary image is still copied from the file.
ResultCode writePrimaryImage(const MarkerBlockFile& file, const OutputTarget& target, OutputMode mode,
                             ByteView block = {});

}  // namespace lumquist
